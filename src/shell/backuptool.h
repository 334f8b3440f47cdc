#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TBackupManagerPage;
class TDatabaseSession;
class TRepository;
class TSettingsFile;

// Backups: a copy of the database each time it is opened for writing, and
// the Backup Manager page that lists the copies and restores one.
class TBackupTool : public QObject
{
    Q_OBJECT

public:
    // The page fills `sheet`.
    TBackupTool(TDatabaseSession& session, QWidget* sheet);

    // The copies go to `defaultFolder` unless the settings name another.
    void ReadSettings(const TSettingsFile& settings, const QString& defaultFolder);
    void WriteSettings(TSettingsFile& settings) const;
    // The page as the folder holds it now.
    void Refresh();
    // The copy made as a database opens; a failure is kept for Report.
    void MakeCopy(TRepository& repository);
    // Says why the last copy was not made, once.
    void ReportFailure();
    // Restores `copyFile` as `targetName` (empty: where it came from) and
    // opens it, after keeping the present file in a copy of its own.
    bool Restore(const QString& copyFile, const QString& targetName);

    QString Folder() const { return m_folder; }
    TBackupManagerPage* Page = nullptr;

private:
    void SetEnabled(bool enabled);

    TDatabaseSession& m_session;
    bool m_enabled = true;
    int m_number = 30;
    QString m_folder;
    QString m_failure;
};
