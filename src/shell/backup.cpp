// The main window's backups: a copy each time a database is opened for
// writing, and the Backup Manager page that lists and restores them.
#include "main.h"

#include "backupcopy.h"
#include "backuppage.h"
#include "databasesession.h"
#include "errors.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

void TfrmStrova::BuildBackupPage()
{
    BackupPage = new TBackupManagerPage(BackupManagerSheet);
    BackupPage->setObjectName(QStringLiteral("BackupPage"));
    FillToolPage(BackupManagerSheet, BackupPage);
    connect(BackupPage, &TBackupManagerPage::EnabledChanged, this, &TfrmStrova::SetBackupEnabled);
    connect(BackupPage->edBackupNumber, &QSpinBox::valueChanged, this,
            [this](int number) { BackupNumber = number; });
    connect(BackupPage, &TBackupManagerPage::BackupFolderChanged, this,
            [this](const QString& folder) { BackupFolder = folder; });
    connect(BackupPage, &TBackupManagerPage::RestoreRequested, this,
            [this](const QString& copy, const QString& target) { RestoreBackup(copy, target); });
    Commands->Bind(TCommand::BackupManager, this, [this] { ShowBackupPage(); });
}

void TfrmStrova::ApplyBackupSettings()
{
    if (!BackupFolderSetting.isEmpty())
        BackupFolder = BackupFolderSetting;
    BackupPage->SetBackupFolder(BackupFolder);
    BackupPage->edBackupNumber->setValue(BackupNumber);
    BackupPage->cbBackup->setChecked(BackupEnabled);
    SetBackupEnabled(BackupEnabled);
}

void TfrmStrova::ShowBackupPage()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowToolPage(BackupManagerSheet);
    BackupPage->RefreshBackupList();
    QApplication::restoreOverrideCursor();
}

void TfrmStrova::SetBackupEnabled(bool enabled)
{
    BackupEnabled = enabled;
    Session->SetBackupOnOpen(enabled);
    BackupPage->ShowEnabled(enabled);
}

void TfrmStrova::MakeBackupCopy(TRepository& repository)
{
    // The database opens whatever happens here; the opening says why later.
    try {
        if (!repository.Stream)
            throw TStorageError("the database file is not open");
        ::MakeBackupCopy(BackupFolder, BackupNumber, repository.Title,
                         QFile::encodeName(repository.FileName), *repository.Stream,
                         QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        m_backupFailure = QString::fromStdString(e.what());
    }
}

void TfrmStrova::ReportBackupFailure()
{
    if (m_backupFailure.isEmpty())
        return;
    const QString why = std::exchange(m_backupFailure, QString());
    WarningDialog(tr("The backup copy of the database was not made:") + QLatin1Char('\n') + why);
}

bool TfrmStrova::RestoreBackup(const QString& copyFile, const QString& targetName)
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
        FreeBackupMoment(BackupFolder, QDateTime::currentDateTime().addSecs(-1));
    try {
        if (Repository() && Repository()->Stream && Repository()->FileName == target)
            ::MakeBackupCopy(BackupFolder, kNoRotation, Repository()->Title,
                             QFile::encodeName(target), *Repository()->Stream, moment);
        else if (!target.isEmpty() && QFileInfo(target).isFile())
            ::MakeBackupCopy(BackupFolder, kNoRotation, header ? header->title : QByteArray(),
                             QFile::encodeName(target), target, moment);
    } catch (const std::exception& e) {
        ErrorDialog(tr("\"%1\" was not restored: no backup copy of its present content could "
                       "be made first.")
                        .arg(target) +
                    QLatin1Char('\n') + QString::fromStdString(e.what()));
        return false;
    }
    Session->Close();
    QString written;
    try {
        written = RestoreBackupCopy(copyFile, targetName);
    } catch (const std::exception& e) {
        ErrorDialog(QString::fromStdString(e.what()));
        return false;
    }
    BackupPage->RefreshBackupList();
    return Session->Open(written);
}
