#include "backuptool.h"

#include "backupcopy.h"
#include "backuppage.h"
#include "databasesession.h"
#include "errors.h"
#include "model.h"
#include "msgdialog.h"
#include "privatefolder.h"
#include "settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <limits>

TBackupTool::TBackupTool(TDatabaseSession& session, QWidget* sheet)
    : QObject(sheet), m_session(session)
{
    Page = new TBackupManagerPage(sheet);
    Page->setObjectName(QStringLiteral("BackupPage"));
    // Under the page's title strip, taking the rest of its height.
    static_cast<QVBoxLayout*>(sheet->layout())->addWidget(Page, 1);
    connect(Page, &TBackupManagerPage::EnabledChanged, this, &TBackupTool::SetEnabled);
    connect(Page, &TBackupManagerPage::NumberChanged, this,
            [this](int number) { m_number = number; });
    connect(Page, &TBackupManagerPage::BackupFolderChanged, this,
            [this](const QString& folder) { m_folder = folder; });
    connect(Page, &TBackupManagerPage::RestoreRequested, this,
            [this](const QString& copy, const QString& target) { Restore(copy, target); });
    session.MakeBackup = [this](TRepository& repository) { MakeCopy(repository); };
    // A copy's items are counted only with the password at hand.
    Page->SetItemCounter([this](const QString& copy) -> std::optional<int> {
        const TRepository* open = m_session.Repository();
        if (!open)
            return std::nullopt;
        return CountItemsInCopy(copy, open->GetPassword(), open->HeaderKey);
    });
}

void TBackupTool::ReadSettings(const TSettingsFile& settings, const QString& defaultFolder)
{
    m_folder = defaultFolder;
    m_enabled = settings.ReadBool(ini::BackupEnabled);
    m_number = settings.ReadInteger(ini::BackupNumber);
    QString folder = settings.ReadString(ini::BackupFolder, defaultFolder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Created when missing; not made read-only, since backups are written
    // there. One that cannot be made is reported by the first backup.
    if (!folder.isEmpty() && !QFileInfo::exists(folder))
        (void)MakePrivateFolder(folder);
    if (!folder.isEmpty())
        m_folder = folder;
    Page->SetSettings({m_enabled, m_number, m_folder});
    SetEnabled(m_enabled);
}

void TBackupTool::WriteSettings(TSettingsFile& settings) const
{
    settings.Write(ini::BackupEnabled, m_enabled);
    settings.Write(ini::BackupNumber, m_number);
    if (const QString folder = Page->Settings().folder; !folder.isEmpty())
        settings.Write(ini::BackupFolder, folder);
}

void TBackupTool::Refresh()
{
    Page->RefreshBackupList();
}

void TBackupTool::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_session.SetBackupOnOpen(enabled);
    Page->ShowEnabled(enabled);
}

void TBackupTool::MakeCopy(TRepository& repository)
{
    // The database opens whatever happens here; the opening says why later.
    try {
        if (!repository.HeldFile())
            throw TStorageError("the database file is not open");
        MakeBackupCopy(m_folder, m_number, repository.Title,
                       QFile::encodeName(repository.FileName), *repository.HeldFile(),
                       QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        m_failure = QString::fromStdString(e.what());
    }
}

void TBackupTool::ReportFailure()
{
    if (m_failure.isEmpty())
        return;
    const QString why = std::exchange(m_failure, QString());
    WarningDialog(tr("The backup copy of the database was not made:") + QLatin1Char('\n') + why);
}

bool TBackupTool::Restore(const QString& copyFile, const QString& targetName)
{
    QFile copy(copyFile);
    if (!copy.open(QIODevice::ReadOnly)) {
        ErrorDialog(tr("Cannot open \"%1\": %2").arg(copyFile, copy.errorString()));
        return false;
    }
    const std::optional<TBackupHeader> header = ReadBackupHeader(copy);
    copy.close();
    const QString target =
        targetName.isEmpty() && header ? QFile::decodeName(header->path) : targetName;
    // The present file goes into a copy of its own first, so that the
    // restore itself can be taken back from the Backup Manager.
    // No copy goes to make room for it: the one being restored may be the
    // oldest.
    constexpr int kNoRotation = std::numeric_limits<int>::max();
    // A second before now: the copy the reopening makes this very second
    // must not replace it.
    const QDateTime moment =
        FreeBackupMoment(m_folder, QDateTime::currentDateTime().addSecs(-1));
    try {
        if (m_session.Repository() && m_session.Repository()->HeldFile() && m_session.Repository()->FileName == target)
            MakeBackupCopy(m_folder, kNoRotation, m_session.Repository()->Title,
                             QFile::encodeName(target), *m_session.Repository()->HeldFile(), moment);
        else if (!target.isEmpty() && QFileInfo(target).isFile())
            MakeBackupCopy(m_folder, kNoRotation, header ? header->title : QByteArray(),
                             QFile::encodeName(target), target, moment);
    } catch (const std::exception& e) {
        ErrorDialog(tr("\"%1\" was not restored: no backup copy of its present content could "
                       "be made first.")
                        .arg(target) +
                    QLatin1Char('\n') + QString::fromStdString(e.what()));
        return false;
    }
    m_session.Close();
    QString written;
    try {
        written = RestoreBackupCopy(copyFile, targetName);
    } catch (const std::exception& e) {
        ErrorDialog(QString::fromStdString(e.what()));
        return false;
    }
    Page->RefreshBackupList();
    return m_session.Open(written);
}
