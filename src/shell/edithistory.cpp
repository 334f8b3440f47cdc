/*
 * Moves a border, m_done, through one list of steps; undoing and redoing shift it and keep the
 * steps. With three steps and m_done at 2, ToUndo gives the second and ToRedo the third.
 */
#include "edithistory.h"

#include "filechange.h"
#include "model.h"

void TEditHistory::Record(TStep step)
{
    m_steps.resize(m_done);
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
}

// The pointer leads into m_steps, so it holds only until the next Record or Clear.
const TEditHistory::TStep* TEditHistory::ToUndo() const
{
    return m_done > 0 ? &m_steps[m_done - 1] : nullptr;
}

const TEditHistory::TStep* TEditHistory::ToRedo() const
{
    return m_done < m_steps.size() ? &m_steps[m_done] : nullptr;
}

void TEditHistory::Undone()
{
    if (m_done > 0)
        --m_done;
}

void TEditHistory::Redone()
{
    if (m_done < m_steps.size())
        ++m_done;
}

void TEditHistory::Clear()
{
    m_steps.clear();
    m_done = 0;
}
