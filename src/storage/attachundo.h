#pragma once

#include "attachedfiles.h"
#include "filechange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one item dialog attached, taken back when the dialog ends with
// Cancel: a file it added goes, a file it replaced comes back, and a folder
// it made goes too. Until then a replaced file waits aside under a passing
// name; whatever else happens (OK, a kill) the new files stay.
class TAttachUndo : public TFileChange
{
public:
    TAttachUndo(const TAttachedFiles& files, const QByteArray& key);
    ~TAttachUndo() override { m_lasting ? Forget() : Keep(); }
    TAttachUndo(const TAttachUndo&) = delete;
    TAttachUndo& operator=(const TAttachUndo&) = delete;

    // Called just before `name` is attached.
    void Before(const QString& name);
    // The attaching of `name` failed or was stopped: what was there before
    // comes back.
    void Failed(const QString& name);
    // Cancel: everything as it was before the dialog.
    void Undo();
    // OK: what was added stays; the files put aside go.
    void Keep();

    // What was attached stays, and can be taken back and made again later
    // (Edit > Undo and Redo): the replaced files wait aside until then.
    // Once this goes, what waits aside for the state it is in goes too.
    void KeepForUndo() { m_lasting = true; }
    bool IsEmpty() const { return m_added.isEmpty() && m_aside.isEmpty(); }
    // The names attached, in their order.
    QStringList Names() const { return m_names; }
    QByteArray Key() const override { return m_key; }
    // The new files go aside under passing names of their own and the
    // replaced ones come back; then the reverse. A file no longer there
    // (deleted meanwhile) is left as it is.
    QString TakeBack() override;
    QString MakeAgain() override;

private:
    QString Aside(const QString& name) const;
    // Where a file taken back waits to be made again.
    QString TakenBack(const QString& name) const;
    // What waits aside for the state the files are in goes.
    void Forget();

    TAttachedFiles m_files;
    QByteArray m_key;
    int m_serial;
    bool m_folderExisted;
    QStringList m_added;
    QStringList m_aside;
    QStringList m_names;
    bool m_lasting = false;
    // Taken back: the new files wait aside (these names), the former are in place.
    bool m_takenBack = false;
    QStringList m_waiting;
};
