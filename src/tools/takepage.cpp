#include "takepage.h"

#include "attachedfiles.h"
#include "filesystem.h"
#include "keptrecords.h"
#include "msgdialog.h"
#include "privatetarget.h"
#include "shellfolders.h"
#include "utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum
{
    colName,
    colSize,
    colType
};
constexpr int kPathRole = Qt::UserRole;
constexpr int kTypeLength = 80;

// Size of a file, -1 when it is not there.
qint64 SizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString QuotedForMessage(const QString& path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

// Adds title as the last folder of the path or takes it off. With the title App, "/media/usb/"
// becomes "/media/usb/App" when on, and "/media/usb/" again when off. A path that already is as
// asked comes back unchanged, so a second call adds no second folder. The whole last name must
// match: "/media/MyApp" does not count as having it.
QString WithTitleFolder(const QString& path, const QString& title, bool on)
{
    if (path.isEmpty())
        return path;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const bool has = trimmed.section(QLatin1Char('/'), -1) == title;
    if (on)
        return has ? path : trimmed + QLatin1Char('/') + title;
    if (!has)
        return path;
    return trimmed.left(trimmed.size() - title.size());
}

TTakeMeAwayPage::TTakeMeAwayPage(QWidget* parent) : QWidget(parent)
{
    const QString title = QApplication::applicationName();
    auto* layout = new QVBoxLayout(this);
    lblTake = new QLabel(
        tr("This tool will help you install %1 and selected files to removable media devices.")
            .arg(title),
        this);
    lblTake->setWordWrap(true);
    layout->addWidget(lblTake);

    auto* top = new QHBoxLayout;
    auto* application = new QGroupBox(tr("Application files"), this);
    auto* appLayout = new QVBoxLayout(application);
    cbExeInstall = new QCheckBox(tr("Install %1 e&xecutable files").arg(title), application);
    cbExeInstall->setObjectName(QStringLiteral("cbExeInstall"));
    cbHelpInstall = new QCheckBox(tr("Install %1 &help files").arg(title), application);
    cbHelpInstall->setObjectName(QStringLiteral("cbHelpInstall"));
    cbExeInstall->setChecked(true);
    cbHelpInstall->setChecked(true);
    appLayout->addWidget(cbExeInstall);
    appLayout->addWidget(cbHelpInstall);
    top->addWidget(application, 1);
    auto* installation = new QGroupBox(tr("Installation"), this);
    auto* installLayout = new QVBoxLayout(installation);
    btnStartTake = new QPushButton(tr("&Start"), installation);
    btnStartTake->setObjectName(QStringLiteral("btnStartTake"));
    installLayout->addWidget(btnStartTake);
    top->addWidget(installation);
    layout->addLayout(top);

    auto* others = new QGroupBox(tr("Select the others files you want to install"), this);
    auto* othersLayout = new QGridLayout(others);
    TakeListView = new QTreeWidget(others);
    TakeListView->setObjectName(QStringLiteral("TakeListView"));
    TakeListView->setAccessibleName(tr("Files to install"));
    TakeListView->setRootIsDecorated(false);
    TakeListView->setHeaderLabels({tr("Name"), tr("Size"), tr("Type")});
    TakeListView->header()->resizeSection(colName, 210);
    TakeListView->header()->resizeSection(colSize, 90);
    TakeListView->header()->resizeSection(colType, 94);
    TakeListView->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    btnAddFiles = new QPushButton(tr("&Add..."), others);
    btnAddFiles->setObjectName(QStringLiteral("btnAddFiles"));
    btnRemoveFiles = new QPushButton(tr("&Remove..."), others);
    btnRemoveFiles->setObjectName(QStringLiteral("btnRemoveFiles"));
    auto* requiredCaption = new QLabel(tr("Required space:"), others);
    lblRequired = new QLabel(QStringLiteral("-"), others);
    lblRequired->setObjectName(QStringLiteral("lblRequired"));
    lblRequired->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    othersLayout->addWidget(TakeListView, 0, 0, 3, 1);
    othersLayout->addWidget(btnAddFiles, 0, 1);
    othersLayout->addWidget(btnRemoveFiles, 1, 1);
    othersLayout->setRowStretch(2, 1);
    othersLayout->addWidget(requiredCaption, 3, 0, Qt::AlignRight);
    othersLayout->addWidget(lblRequired, 3, 1);
    layout->addWidget(others, 1);

    auto* target = new QGroupBox(tr("Target path"), this);
    auto* targetLayout = new QGridLayout(target);
    edTargetPath = new QLineEdit(target);
    edTargetPath->setObjectName(QStringLiteral("edTargetPath"));
    edTargetPath->setAccessibleName(tr("Target path"));
    btnSelectTargetPath = new QPushButton(tr("Se&lect..."), target);
    btnSelectTargetPath->setObjectName(QStringLiteral("btnSelectTargetPath"));
    cbFolder = new QCheckBox(tr("&Put all files to '%1' subfolder").arg(title), target);
    cbFolder->setObjectName(QStringLiteral("cbFolder"));
    cbFolder->setChecked(true);
    auto* freeCaption = new QLabel(tr("Free space:"), target);
    lblFreeSpace = new QLabel(QStringLiteral("-"), target);
    lblFreeSpace->setObjectName(QStringLiteral("lblFreeSpace"));
    lblFreeSpace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    targetLayout->addWidget(edTargetPath, 0, 0);
    targetLayout->addWidget(btnSelectTargetPath, 0, 1);
    targetLayout->addWidget(cbFolder, 1, 0);
    targetLayout->addWidget(freeCaption, 2, 0, Qt::AlignRight);
    targetLayout->addWidget(lblFreeSpace, 2, 1);
    layout->addWidget(target);

    // The help box reports a change only when its tick really changes. If the help was already off
    // when the executables are unticked, the direct call here is what renews the figure.
    connect(cbExeInstall, &QCheckBox::toggled, this, [this](bool on) {
        cbHelpInstall->setEnabled(on);
        cbHelpInstall->setChecked(on);
        ComputeRequiredSpace();
    });
    connect(cbHelpInstall, &QCheckBox::toggled, this, &TTakeMeAwayPage::ComputeRequiredSpace);
    // Setting the text in code does not emit editingFinished, which is why SelectTargetPath and
    // Start work out the figures themselves.
    connect(edTargetPath, &QLineEdit::editingFinished, this, [this] {
        ComputeFreeSpace();
        ComputeRequiredSpace();
    });
    connect(btnSelectTargetPath, &QPushButton::clicked, this, &TTakeMeAwayPage::SelectTargetPath);
    // Connected to clicked and not to toggled: the path is rewritten when the user ticks the box,
    // not when code sets it.
    connect(cbFolder, &QCheckBox::clicked, this, &TTakeMeAwayPage::ToggleSubfolder);
    connect(btnAddFiles, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, tr("Add files"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(tr("All files (*)"));
        if (dialog.exec() == QDialog::Accepted)
            AddFiles(dialog.selectedFiles());
    });
    connect(btnRemoveFiles, &QPushButton::clicked, this, &TTakeMeAwayPage::RemoveFile);
    // The tick is kept in the name column, so a change in another column cannot alter the sum.
    connect(TakeListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == colName)
            ComputeRequiredSpace();
    });
    connect(btnStartTake, &QPushButton::clicked, this, &TTakeMeAwayPage::Start);
}

// The caller has to renew the required space. The blocker holds back itemChanged, which would
// otherwise run ComputeRequiredSpace again and again while the cells of one row are filled.
void TTakeMeAwayPage::AddRow(const QString& path, bool checked)
{
    const QSignalBlocker quiet(TakeListView);
    auto* row = new QTreeWidgetItem(TakeListView);
    const QFontMetrics metrics(TakeListView->font());
    const int room = TakeListView->header()->sectionSize(colName) - 40;
    // The shortened text is only for show; CheckedFiles takes the full path from kPathRole.
    row->setText(colName, metrics.elidedText(path, Qt::ElideMiddle, room));
    row->setToolTip(colName, path);
    row->setData(colName, kPathRole, path);
    row->setText(colSize, FormatByteSize(SizeOf(path)));
    row->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    static const QMimeDatabase mimes;
    row->setText(colType, mimes.mimeTypeForFile(path).comment().left(kTypeLength));
    row->setIcon(colName, QFileIconProvider().icon(QFileInfo(path)));
    row->setCheckState(colName, checked ? Qt::Checked : Qt::Unchecked);
}

// Puts the open database first and ticked, then the other .svd files of the folder unticked. Rows
// added by hand go with clear(). Paths are compared as text, so the open database is recognised in
// the folder only when it is written as absoluteFilePath() gives it. The required space is not
// worked out here.
void TTakeMeAwayPage::FillList(const QString& openDatabase, const QString& documentsFolder)
{
    TakeListView->clear();
    QStringList listed;
    if (!openDatabase.isEmpty()) {
        AddRow(openDatabase, true);
        listed << openDatabase;
    }
    const QFileInfoList databases =
        QDir(documentsFolder)
            .entryInfoList({QStringLiteral("*.svd")}, QDir::Files | QDir::Hidden | QDir::System,
                           QDir::Unsorted);
    for (const QFileInfo& database : databases) {
        const QString path = database.absoluteFilePath();
        if (!listed.contains(path)) {
            AddRow(path, false);
            listed << path;
        }
    }
}

void TTakeMeAwayPage::AddFiles(const QStringList& files)
{
    for (const QString& file : files)
        AddRow(QFileInfo(file).absoluteFilePath(), true);
    ComputeRequiredSpace();
}

QStringList TTakeMeAwayPage::CheckedFiles() const
{
    QStringList files;
    for (int i = 0; i < TakeListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = TakeListView->topLevelItem(i);
        if (row->checkState(colName) == Qt::Checked)
            files << row->data(colName, kPathRole).toString();
    }
    return files;
}

// For an empty or relative path the last figure and its label stay as they were; Start turns such
// a path away before it compares the figures.
void TTakeMeAwayPage::ComputeFreeSpace()
{
    // Only an absolute path names a place whose file system can be asked.
    const QString path = edTargetPath->text();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return;
    m_freeSpace = FileSystem().FreeSpace(path);
    lblFreeSpace->setText(FormatByteSize(m_freeSpace));
}

void TTakeMeAwayPage::ComputeRequiredSpace()
{
    qint64 required = 0;
    if (cbExeInstall->isChecked()) {
        required += SizeOf(ProgramFolder + ProgramFiles.value(0));
        if (cbHelpInstall->isChecked() && !HelpFile.isEmpty())
            required += SizeOf(ProgramFolder + HelpFile);
    }
    for (const QString& file : CheckedFiles()) {
        required += SizeOf(file);
        if (AttachedFolders) {
            const TTravellingFolders travelling = AttachedFolders(file);
            QStringList folders = travelling.folders;
            if (!travelling.kept.isEmpty())
                folders << travelling.kept;
            for (const QString& folder : std::as_const(folders)) {
                for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                    required += info.size();
            }
        }
    }
    m_requiredSpace = required;
    lblRequired->setText(FormatByteSize(required));
}

void TTakeMeAwayPage::SelectTargetPath()
{
    QString folder = QFileDialog::getExistingDirectory(this, tr("Select target drive or folder"),
                                                       edTargetPath->text());
    if (folder.isEmpty())
        return;
    // The title is put straight after this slash: with the title App, "/media/usb" becomes
    // "/media/usb/App", or "/media/usb/" when the box is not ticked.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (cbFolder->isChecked())
        folder += Title;
    edTargetPath->setText(folder);
    ComputeFreeSpace();
    ComputeRequiredSpace();
}

void TTakeMeAwayPage::ToggleSubfolder()
{
    edTargetPath->setText(WithTitleFolder(edTargetPath->text(), Title, cbFolder->isChecked()));
}

void TTakeMeAwayPage::RemoveFile()
{
    QTreeWidgetItem* row = TakeListView->currentItem();
    if (!row || !row->isSelected())
        return;
    if (!ConfirmDialog(tr("Delete file \"%1\" from installation?").arg(row->text(colName))))
        return;
    // Deleting the item takes it out of the tree without an itemChanged signal, so the sum has to
    // be renewed by hand. The file on the disk is not touched.
    delete row;
    ComputeRequiredSpace();
}

QString TTakeMeAwayPage::TargetFolder() const
{
    const QString typed = edTargetPath->text();
    return cbFolder->isChecked() ? WithTitleFolder(typed, Title, true) : typed;
}

bool TTakeMeAwayPage::Start()
{
    // A path typed by hand gets the subfolder as a chosen one does.
    if (!edTargetPath->text().isEmpty() && QDir::isAbsolutePath(edTargetPath->text()))
        edTargetPath->setText(TargetFolder());
    ComputeFreeSpace();
    ComputeRequiredSpace();
    const QString path = edTargetPath->text();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        QApplication::beep();
        ErrorDialog(tr("Unknown path!"), edTargetPath, 30, -5);
        return false;
    }
    if (m_freeSpace < m_requiredSpace) {
        QApplication::beep();
        const int middle = lblFreeSpace->width() -
                           lblFreeSpace->fontMetrics().horizontalAdvance(lblFreeSpace->text()) / 2;
        ErrorDialog(tr("Cannot install selected files: There is not enought free disk space.\r"
                       "Delete one or more files to free disk space, and then try again."),
                    lblFreeSpace, middle, 0);
        return false;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString caption = btnStartTake->text();
    btnStartTake->setText(tr("Wait..."));
    QStringList failures;
    bool opened = false, committing = false;
    try {
        // Never through another user's link, nor into a folder others may
        // change: a program copied there would run as the user.
        TPrivateTarget target;
        QString refusal;
        opened = target.Open(path, refusal);
        if (!opened) {
            QApplication::beep();
            ErrorDialog(tr("Cannot create ") + QuotedForMessage(path) + QLatin1Char('!') +
                        QStringLiteral("\r\r") + refusal);
            failures << refusal;
        } else {
            failures = CopyAll(target);
            committing = failures.isEmpty();
            if (QString error; committing && !target.Commit(error))
                failures << error;
            // Whatever did not take its place goes, with the folders made for it.
            target.Abandon();
        }
    } catch (...) {
        // The page is put back before the error goes on.
        QApplication::restoreOverrideCursor();
        btnStartTake->setText(caption);
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!failures.isEmpty()) {
        QString text = tr("Installation finished with errors!");
        if (opened)
            text += QStringLiteral("\r\r") + failures.join(QLatin1Char('\r')) +
                    QStringLiteral("\r\r") +
                    (committing ? tr("The files before it took their places in %1; the others "
                                     "were taken away.")
                                : tr("Nothing of this installation was left in %1."))
                        .arg(QuotedForMessage(path));
        WarningDialog(text);
    } else {
        InfoDialog(tr("Installation completed!"));
    }
    btnStartTake->setText(caption);
    return true;
}

QStringList TTakeMeAwayPage::CopyAll(TPrivateTarget& target)
{
    QStringList failures;
    QStringList program;
    if (cbExeInstall->isChecked()) {
        program = ProgramFiles;
        if (cbHelpInstall->isChecked() && !HelpFile.isEmpty())
            program << HelpFile;
    }
    const QStringList files = CheckedFiles();
    const int total = int(program.size() + files.size());
    int done = 0;
    emit Progress(done, total);
    // Copies the file `source` (through the owner's handle when it holds it).
    auto copy = [&](const QString& source, const QString& relative, mode_t mode) {
        const int held = HeldFile ? HeldFile(source) : -1;
        const int from = held >= 0 ? held : ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        QString error;
        if (from < 0)
            failures << QStringLiteral("%1: %2").arg(relative, SystemError(errno));
        else if (!target.Stage(from, relative, mode, error))
            failures << error;
        if (from >= 0 && held < 0)
            ::close(from);
    };
    for (const QString& name : program) {
        // The program runs from the medium; the copy stays the user's own.
        const bool runs = QFileInfo(ProgramFolder + name).isExecutable();
        copy(ProgramFolder + name, name, runs ? 0700 : 0600);
        emit Progress(++done, total);
    }
    for (const QString& file : files) {
        copy(file, QFileInfo(file).fileName(), 0600);
        emit Progress(++done, total);
        QCoreApplication::processEvents();
    }
    CopyAttachedFiles(files, target, failures);
    // The program copied there finds the files beside itself; the marker
    // comes last, so that a copy without it is no portable copy.
    QString error;
    if (cbExeInstall->isChecked() &&
        !target.Stage(QByteArray(), QLatin1String(kPortableMarker), 0600, error))
        failures << error;
    return failures;
}

void TTakeMeAwayPage::CopyAttachedFiles(const QStringList& databases, TPrivateTarget& target,
                                        QStringList& failures)
{
    if (!AttachedFolders || FilesFolder.isEmpty())
        return;
    for (const QString& database : databases) {
        const TTravellingFolders travelling = AttachedFolders(database);
        // The copied folders belong to the copied database.
        const TFolderOwner owner =
            TFolderOwner::At(target.Path() + QLatin1Char('/') + QFileInfo(database).fileName(),
                             travelling.created);
        QStringList folders = travelling.folders;
        if (!travelling.kept.isEmpty())
            folders << travelling.kept;
        for (QString folder : std::as_const(folders)) {
            const bool kept = folder == travelling.kept;
            folder.chop(1);
            const QString place = FilesFolder +
                                  (kept ? QFile::decodeName(TKeptRecords::FolderKeyOf(owner))
                                        : QFileInfo(folder).fileName()) +
                                  QLatin1Char('/');
            for (const QFileInfo& file :
                 QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
                if (IsPassingName(file.fileName()))
                    continue;
                const int from = ::open(QFile::encodeName(file.filePath()).constData(), O_RDONLY | O_CLOEXEC);
                QString error;
                if (from < 0)
                    failures << QStringLiteral("%1: %2").arg(place + file.fileName(), SystemError(errno));
                else if (!target.Stage(from, place + file.fileName(), 0600, error))
                    failures << error;
                if (from >= 0)
                    ::close(from);
            }
            QString error;
            if (!target.Stage(TAttachedFiles::MarkerContent(owner), place + TAttachedFiles::MarkerName(),
                              0600, error))
                failures << error;
            QCoreApplication::processEvents();
        }
    }
}

QString TTakeMeAwayPage::TargetPath() const
{
    return edTargetPath->text();
}

void TTakeMeAwayPage::SetTargetPath(const QString& path)
{
    edTargetPath->setText(path);
}
