#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class TPrivateTarget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The attached files of one database that go along with it.
struct TTravellingFolders
{
    QStringList folders; // each with its delimiter, named by an item's key
    double created = 0;  // the database's creation stamp: the folders' owner
    // What the database keeps of changed and deleted items, with its
    // delimiter; empty when it keeps nothing. It takes the copy's own name.
    QString kept;
};

// "Take me away": the program and chosen files copied to a folder (a
// removable medium, usually) from which the program then runs. The copy
// lands whole or not at all: every file is written beside its place first,
// and only when all are written do they take their places.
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
    // The descriptor of `source` when the owner holds it open (the open
    // database, read through its handle), else -1; it stays the owner's.
    std::function<int(const QString& source)> HeldFile;
    // The attached files of the database `database`; they travel with it
    // under FilesFolder, marked as the copy's.
    std::function<TTravellingFolders(const QString& database)> AttachedFolders;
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
    // Steps of Start once the checks passed: the files written into
    // `target`, each failure with its reason.
    QStringList CopyAll(TPrivateTarget& target);
    // Stages the attached files of `databases` under `target`.
    void CopyAttachedFiles(const QStringList& databases, TPrivateTarget& target,
                           QStringList& failures);

    qint64 m_freeSpace = -1;
    qint64 m_requiredSpace = 0;
};

// The target path with the title as its last folder (on) or without it
// (off), never twice.
QString WithTitleFolder(const QString& path, const QString& title, bool on);
