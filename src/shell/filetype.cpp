// The main window's start-up check of the .svd file type: whatever of it
// is missing is filled in for this user; nothing is ever replaced.
#include "main.h"

#include "association.h"
#include "filesystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

void TfrmStrova::CheckFileAssociation()
{
    const QString executable = QCoreApplication::applicationFilePath();
    // A portable copy leaves the machine as it found it.
    if (FileSystem().DriveKind(executable) == TDriveKind::Removable)
        return;
    const QString programFolder = association::InstalledProgramFolder(
        MachineSettingsFile, QFileInfo(executable).absolutePath() + QLatin1Char('/'));
    association::TTarget target;
    target.shareFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    target.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (target.shareFolder.isEmpty())
        return;
    // Files that do nothing until the desktop's caches know them.
    if (association::FillIn(target, programFolder, QFileInfo(executable).fileName()))
        association::Broadcast(target);
}
