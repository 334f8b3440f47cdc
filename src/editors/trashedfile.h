#pragma once

#include "attachedfiles.h"
#include "filechange.h"

// An attached file that was moved to the desktop's trash: taken back, it
// comes back from there into its item's folder (its trash entry goes);
// made again, it goes to the trash again.
class TTrashedFile : public TFileChange
{
public:
    TTrashedFile(const TAttachedFiles& files, const QByteArray& key, const QString& name,
                 const QString& inTrash);

    QByteArray Key() const override { return m_key; }
    QString TakeBack() override;
    QString MakeAgain() override;

private:
    TAttachedFiles m_files;
    QByteArray m_key;
    QString m_name;
    // Where it is in the trash while it is deleted.
    QString m_inTrash;
};
