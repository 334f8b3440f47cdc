#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Take me away": the program and chosen files copied to a folder (a
// removable medium, usually) from which the program then runs.
class TTakeMeAwayPage : public QWidget
{
    Q_OBJECT

public:
    explicit TTakeMeAwayPage(QWidget* parent = nullptr);

    // The program's folder and the files of it that are copied.
    QString ProgramFolder;
    QStringList ProgramFiles; // copied with "Install ... executable files"
    QString HelpFile;         // with "Install ... help files"; may be missing
    QString Title;            // the subfolder's name
    // Copies `source` to `target`; the owner lets go of a file it holds
    // for the time of the copy. False when the copy failed.
    std::function<bool(const QString& source, const QString& target)> CopyHeldFile;
    // The folders (with their delimiters) of the attached files of the
    // database `database`; they travel with it under FilesFolder.
    std::function<QStringList(const QString& database)> AttachedFolders;
    QString FilesFolder; // "<title> Files/"

    // Rebuilds the list: `openDatabase` first and checked, then the
    // databases of `documentsFolder` unchecked.
    void FillList(const QString& openDatabase, const QString& documentsFolder);
    void AddFiles(const QStringList& files);
    void ComputeFreeSpace();
    // The folder the copy goes to, as typed; kept in the settings.
    QString TargetPath() const;
    void SetTargetPath(const QString& path);
    void ComputeRequiredSpace();
    qint64 FreeSpace() const { return m_freeSpace; }
    qint64 RequiredSpace() const { return m_requiredSpace; }
    // The copying; false when it stopped before copying (no path, no room).
    // With the subfolder box checked, a typed path gets the subfolder too.
    bool Start();
    // The folder the copy goes to.
    QString TargetFolder() const;
    // The paths of the checked rows, in order.
    QStringList CheckedFiles() const;

    QLabel* lblTake = nullptr;
    QCheckBox* cbExeInstall = nullptr;
    QCheckBox* cbHelpInstall = nullptr;
    QPushButton* btnStartTake = nullptr;
    QTreeWidget* TakeListView = nullptr;
    QPushButton* btnAddFiles = nullptr;
    QPushButton* btnRemoveFiles = nullptr;
    QLabel* lblRequired = nullptr;
    QLineEdit* edTargetPath = nullptr;
    QPushButton* btnSelectTargetPath = nullptr;
    QCheckBox* cbFolder = nullptr;
    QLabel* lblFreeSpace = nullptr;

signals:
    // One more file is done, of `total`.
    void Progress(int done, int total);

private:
    void AddRow(const QString& path, bool checked);
    void SelectTargetPath();
    void RemoveFile();
    void ToggleSubfolder();
    // Steps of Start once the checks passed: the folder, then the files;
    // the number of failures.
    int CopyAll(const QString& path);
    // Copies the attached files of `databases` under `target`; the number
    // of failures.
    int CopyAttachedFiles(const QStringList& databases, const QString& target);

    qint64 m_freeSpace = -1;
    qint64 m_requiredSpace = 0;
};

// The target path with the title as its last folder (on) or without it
// (off), never twice.
QString WithTitleFolder(const QString& path, const QString& title, bool on);
