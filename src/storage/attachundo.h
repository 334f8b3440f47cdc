#pragma once

#include "attachedfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one item dialog attached, taken back when the dialog ends with
// Cancel: a file it added goes, a file it replaced comes back, and a folder
// it made goes too. Until then a replaced file waits aside under a passing
// name; whatever else happens (OK, a kill) the new files stay.
class TAttachUndo
{
public:
    TAttachUndo(const TAttachedFiles& files, const QByteArray& key);
    ~TAttachUndo() { Keep(); }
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

private:
    QString Aside(const QString& name) const;

    TAttachedFiles m_files;
    QByteArray m_key;
    bool m_folderExisted;
    QStringList m_added;
    QStringList m_aside;
};
