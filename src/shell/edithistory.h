#pragma once

#include <QString>

#include <memory>
#include <vector>

class TFileChange;
class TGroupObject;

// The changes made to the open database since it was read, each kept as
// the one group it touched, before and after: taking a step back puts the
// former group in its place, byte for byte. Only the writer fills it.
class TEditHistory
{
public:
    struct TStep
    {
        // What the change did, as the menu names it: "Delete Item 'anna'".
        QString caption;
        // The group's place among the groups.
        int position = 0;
        // None before: the change added the group; none after: removed it.
        std::shared_ptr<const TGroupObject> before;
        std::shared_ptr<const TGroupObject> after;
        // Files attached instead (no group then): taken back and made
        // again in their folder; what waits aside goes with the step.
        std::shared_ptr<TFileChange> files;
    };

    // A new change: the steps that were taken back can no longer be redone.
    void Record(TStep step);
    // The step Undo takes back, and the one Redo makes again; null: none.
    const TStep* ToUndo() const;
    const TStep* ToRedo() const;
    // The step was taken back, or made again.
    void Undone();
    void Redone();
    void Clear();

private:
    std::vector<TStep> m_steps;
    // The steps in force: the first m_done of m_steps.
    std::size_t m_done = 0;
};
