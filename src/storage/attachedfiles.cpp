#include "attachedfiles.h"

#include "attachment.h"
#include "errors.h"
#include "filesystem.h"
#include "privatefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

TAttachedFiles::TAttachedFiles(const QString& dataFolder) : m_dataFolder(dataFolder) {}

QString TAttachedFiles::OriginsFileName() const
{
    return m_dataFolder + QStringLiteral("files.ini");
}

bool TAttachedFiles::IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString TAttachedFiles::FolderOf(const QByteArray& key) const
{
    const QString name = QFile::decodeName(key);
    if (m_dataFolder.isEmpty() || !IsPlainName(name))
        return QString();
    return m_dataFolder + name + QLatin1Char('/');
}

QStringList TAttachedFiles::Names(const QByteArray& key) const
{
    const QString folder = FolderOf(key);
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString TAttachedFiles::MakeFolder(const QByteArray& key) const
{
    const QString folder = FolderOf(key);
    if (folder.isEmpty())
        throw TStorageError(QStringLiteral("The item's key \"%1\" cannot name a folder")
                                .arg(QFile::decodeName(key))
                                .toStdString());
    if (!MakePrivateFolder(folder))
        throw TStorageError(
            QStringLiteral("Cannot create the folder \"%1\"").arg(folder).toStdString());
    return folder;
}

QString TAttachedFiles::Rekey(const QList<QByteArray>& keys, const QByteArray& oldPassword,
                              const QByteArray& newPassword,
                              const std::function<void()>& itemDone) const
{
    QString firstError;
    for (const QByteArray& key : keys) {
        const QString folder = FolderOf(key);
        for (const QString& name : Names(key)) {
            try {
                RekeyAttachment(folder + name, oldPassword, newPassword);
            } catch (const std::exception& e) {
                if (firstError.isEmpty())
                    firstError = QString::fromStdString(e.what());
            }
        }
        if (itemDone)
            itemDone();
    }
    return firstError;
}

void TAttachedFiles::Attach(const QByteArray& key, const QString& source,
                            const QByteArray& password) const
{
    const QFileInfo info(source);
    const QString folder = MakeFolder(key);
    PackAttachment(source, folder + info.fileName(), password);
    RecordOrigin(key, info.fileName(), info.absolutePath() + QLatin1Char('/'));
}

QString TAttachedFiles::Origin(const QByteArray& key, const QString& name) const
{
    if (!QFileInfo::exists(OriginsFileName()))
        return QString();
    QSettings origins(OriginsFileName(), QSettings::IniFormat);
    origins.beginGroup(QFile::decodeName(key));
    return origins.value(name).toString();
}

void TAttachedFiles::RecordOrigin(const QByteArray& key, const QString& name,
                                  const QString& folder) const
{
    CreatePrivateIfMissing(OriginsFileName());
    QSettings origins(OriginsFileName(), QSettings::IniFormat);
    origins.beginGroup(QFile::decodeName(key));
    origins.setValue(name, folder);
    origins.endGroup();
    origins.sync();
    if (origins.status() != QSettings::NoError)
        throw TStorageError(
            QStringLiteral("Cannot write \"%1\"").arg(OriginsFileName()).toStdString());
}
