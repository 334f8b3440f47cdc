#include "backuppage.h"

#include "backupcopy.h"
#include "icons.h"
#include "msgdialog.h"
#include "utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum
{
    colTitle,
    colPath,
    colDate,
    colSize,
    colItems
};
// Data role, on the title column, for the copy's own file name; the visible texts give only the
// title and the path of the original database.
constexpr int kFileRole = Qt::UserRole;

// An empty folder stays empty, because adding the delimiter would turn "no folder" into the root
// directory. "/home/b" becomes "/home/b/", and "/home/b/" is left alone.
QString WithDelimiter(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                 : folder + QLatin1Char('/');
}

// The short date and the time to the second, without the time zone the
// long time format may add.
QString CopyTime(const QDateTime& moment)
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), time.trimmed());
}

} // namespace

TBackupManagerPage::TBackupManagerPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);

    auto* settings = new QGroupBox(tr("Backup"), this);
    auto* grid = new QGridLayout(settings);
    imgBackup = new QLabel(settings);
    imgBackup->setObjectName(QStringLiteral("imgBackup"));
    grid->addWidget(imgBackup, 0, 0, 2, 1, Qt::AlignTop);
    cbBackup = new QCheckBox(tr("Ena&bled"), settings);
    cbBackup->setObjectName(QStringLiteral("cbBackup"));
    grid->addWidget(cbBackup, 0, 1, 1, 2);
    lblBackupNumber = new QLabel(tr("&Number of copies:"), settings);
    edBackupNumber = new QSpinBox(settings);
    edBackupNumber->setObjectName(QStringLiteral("edBackupNumber"));
    edBackupNumber->setRange(1, 365);
    edBackupNumber->setAccessibleName(tr("Number of copies"));
    lblBackupNumber->setBuddy(edBackupNumber);
    grid->addWidget(lblBackupNumber, 1, 1);
    grid->addWidget(edBackupNumber, 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(settings);

    auto* folderBox = new QGroupBox(tr("Backup folder"), this);
    folderBox->setObjectName(QStringLiteral("gbBackupFolder"));
    auto* folderLayout = new QGridLayout(folderBox);
    edBackupFolder = new QLineEdit(folderBox);
    edBackupFolder->setObjectName(QStringLiteral("edBackupFolder"));
    edBackupFolder->setToolTip(tr("Backup directory"));
    edBackupFolder->setAccessibleName(tr("Backup folder"));
    btnBrowseBF = new QPushButton(tr("Bro&wse..."), folderBox);
    btnBrowseBF->setObjectName(QStringLiteral("btnBrowseBF"));
    btnOpenBF = new QPushButton(tr("&Open"), folderBox);
    btnOpenBF->setObjectName(QStringLiteral("btnOpenBF"));
    btnClearBF = new QPushButton(tr("C&lear..."), folderBox);
    btnClearBF->setObjectName(QStringLiteral("btnClearBF"));
    lblFolderMask = new QLabel(folderBox);
    lblFolderMask->setObjectName(QStringLiteral("lblFolderMask"));
    folderLayout->addWidget(edBackupFolder, 0, 0);
    folderLayout->addWidget(btnBrowseBF, 0, 1);
    folderLayout->addWidget(btnOpenBF, 0, 2);
    folderLayout->addWidget(btnClearBF, 0, 3);
    folderLayout->addWidget(lblFolderMask, 1, 0, 1, 4);
    layout->addWidget(folderBox);

    BackupListView = new QTreeWidget(this);
    BackupListView->setObjectName(QStringLiteral("BackupListView"));
    BackupListView->setAccessibleName(tr("Backup copies"));
    BackupListView->setRootIsDecorated(false);
    BackupListView->setHeaderLabels(
        {tr("Title"), tr("Original file name"), tr("Backup date"), tr("Size"), tr("Items")});
    BackupListView->header()->resizeSection(colTitle, 150);
    BackupListView->header()->resizeSection(colPath, 200);
    BackupListView->header()->resizeSection(colDate, 131);
    BackupListView->header()->resizeSection(colSize, 80);
    BackupListView->header()->resizeSection(colItems, 60);
    layout->addWidget(BackupListView, 1);
    lblUnreadable = new QLabel(this);
    lblUnreadable->setObjectName(QStringLiteral("lblUnreadable"));
    lblUnreadable->setWordWrap(true);
    lblUnreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblUnreadable->hide();
    layout->addWidget(lblUnreadable);

    auto* buttons = new QHBoxLayout;
    btnRestoreFromBackup = new QPushButton(tr("&Restore"), this);
    btnRestoreFromBackup->setObjectName(QStringLiteral("btnRestoreFromBackup"));
    btnRestoreFromBackupAs = new QPushButton(tr("Restore &As..."), this);
    btnRestoreFromBackupAs->setObjectName(QStringLiteral("btnRestoreFromBackupAs"));
    btnBackupDelete = new QPushButton(tr("&Delete..."), this);
    btnBackupDelete->setObjectName(QStringLiteral("btnBackupDelete"));
    buttons->addStretch(1);
    buttons->addWidget(btnRestoreFromBackup);
    buttons->addWidget(btnRestoreFromBackupAs);
    buttons->addWidget(btnBackupDelete);
    layout->addLayout(buttons);

    connect(cbBackup, &QCheckBox::toggled, this, &TBackupManagerPage::EnabledChanged);
    connect(edBackupNumber, &QSpinBox::valueChanged, this, &TBackupManagerPage::NumberChanged);
    connect(edBackupFolder, &QLineEdit::editingFinished, this, [this] {
        if (WithDelimiter(edBackupFolder->text()) != m_folder)
            TakeFolder(edBackupFolder->text());
    });
    connect(btnBrowseBF, &QPushButton::clicked, this, &TBackupManagerPage::Browse);
    connect(btnOpenBF, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(edBackupFolder->text())); });
    connect(btnClearBF, &QPushButton::clicked, this, &TBackupManagerPage::ClearFolder);
    connect(btnRestoreFromBackup, &QPushButton::clicked, this, &TBackupManagerPage::Restore);
    connect(btnRestoreFromBackupAs, &QPushButton::clicked, this, &TBackupManagerPage::RestoreAs);
    connect(btnBackupDelete, &QPushButton::clicked, this, &TBackupManagerPage::DeleteCopy);
    connect(BackupListView, &QTreeWidget::itemSelectionChanged, this,
            &TBackupManagerPage::UpdateButtons);
    UpdateButtons();
}

// The folder is the field's text and may lack the final delimiter, unlike BackupFolder.
TBackupSettings TBackupManagerPage::Settings() const
{
    return {cbBackup->isChecked(), edBackupNumber->value(), edBackupFolder->text()};
}

// The folder goes first, because ShowEnabled writes m_folder back into the field. ShowEnabled is
// called directly since the check box signals only a change of state, and that signal is merely
// passed on to the owner. A changed number or check mark therefore emits NumberChanged or
// EnabledChanged from here, while the folder emits nothing.
void TBackupManagerPage::SetSettings(const TBackupSettings& settings)
{
    SetBackupFolder(settings.folder);
    edBackupNumber->setValue(settings.number);
    cbBackup->setChecked(settings.enabled);
    ShowEnabled(settings.enabled);
}

// Neither signals the owner nor rereads the list. Existing rows still name files of the previous
// folder, so a caller that changes the folder must follow with RefreshBackupList, as TakeFolder
// does.
void TBackupManagerPage::SetBackupFolder(const QString& folder)
{
    m_folder = WithDelimiter(folder);
    edBackupFolder->setText(m_folder);
}

// The owner hears of the new folder before the list is read, and does so even if the folder does
// not exist.
void TBackupManagerPage::TakeFolder(const QString& folder)
{
    SetBackupFolder(folder);
    emit BackupFolderChanged(m_folder);
    RefreshBackupList();
}

void TBackupManagerPage::ShowEnabled(bool enabled)
{
    // The list and its buttons are left out, so existing copies can still be restored or deleted
    // while backups are off. The element type is spelled out because the controls are of different
    // classes.
    for (QWidget* control : std::initializer_list<QWidget*>{
             edBackupNumber, lblBackupNumber, edBackupFolder, btnBrowseBF, btnOpenBF, btnClearBF})
        control->setEnabled(enabled);
    // Drops text that was typed but not yet taken.
    edBackupFolder->setText(m_folder);
    imgBackup->setPixmap(ThemeIcon(QStringLiteral("devices/drive-harddisk"))
                             .pixmap(32, 32, enabled ? QIcon::Normal : QIcon::Disabled));
}

void TBackupManagerPage::ShowFolderMask()
{
    const QFontMetrics metrics(lblFolderMask->font());
    const QString mask = QStringLiteral("*.svb");
    // The mask is always shown whole and the folder gets the remaining width, shortened at its
    // left so that the innermost folders stay visible. With a label of 200 pixels and a mask of
    // 35, the folder has 165. The lower bound of 0 covers a label narrower than the mask.
    const int room = std::max(0, lblFolderMask->width() - metrics.horizontalAdvance(mask));
    lblFolderMask->setText(metrics.elidedText(edBackupFolder->text(), Qt::ElideLeft, room) + mask);
}

void TBackupManagerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The shortened text depends on the label's width, so it is worked out again on each resize.
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir())
        ShowFolderMask();
}

void TBackupManagerPage::RefreshBackupList()
{
    BackupListView->clear();
    lblUnreadable->hide();
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    ShowFolderMask();
    const QFileInfoList copies = QDir(m_folder).entryInfoList(
        {QStringLiteral("*.svb")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList unreadable;
    int widestDate = 0;
    for (const QFileInfo& info : copies) {
        QFile file(info.filePath());
        const std::optional<TBackupHeader> header =
            file.open(QIODevice::ReadOnly) ? ReadBackupHeader(file) : std::nullopt;
        // One damaged or foreign file hides no copy after it.
        if (!header) {
            unreadable << info.fileName();
            continue;
        }
        auto* row = new QTreeWidgetItem(BackupListView);
        row->setText(colTitle, QString::fromUtf8(header->title));
        row->setText(colPath, QFile::decodeName(header->path));
        row->setText(colDate, CopyTime(info.lastModified()));
        widestDate = std::max(widestDate,
                              BackupListView->fontMetrics().horizontalAdvance(row->text(colDate)));
        row->setText(colSize, FormatByteSize(info.size()));
        row->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
        if (const std::optional<int> items =
                m_countItems ? m_countItems(info.filePath()) : std::nullopt) {
            row->setText(colItems, QLocale().toString(*items));
            row->setTextAlignment(colItems, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            row->setToolTip(colItems, tr("Read with the open database's password only"));
        }
        row->setData(colTitle, kFileRole, info.fileName());
    }
    // The times to the second need more than the column's first width.
    const int dateWidth =
        widestDate + 4 * BackupListView->style()->pixelMetric(QStyle::PM_HeaderMargin);
    if (dateWidth > BackupListView->header()->sectionSize(colDate))
        BackupListView->header()->resizeSection(colDate, dateWidth);
    if (!unreadable.isEmpty()) {
        unreadable.sort();
        lblUnreadable->setText(tr("Not readable as backup copies: %1")
                                   .arg(unreadable.join(QStringLiteral(", "))));
        lblUnreadable->show();
    }
    UpdateButtons();
}

// Gives an empty string when no row is selected; callers must check before appending it to
// m_folder, or they would address the folder itself.
QString TBackupManagerPage::SelectedCopy() const
{
    const QList<QTreeWidgetItem*> rows = BackupListView->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->data(colTitle, kFileRole).toString();
}

void TBackupManagerPage::UpdateButtons()
{
    const bool selected = !BackupListView->selectedItems().isEmpty();
    for (QPushButton* button : {btnRestoreFromBackup, btnRestoreFromBackupAs, btnBackupDelete})
        button->setEnabled(selected);
}

void TBackupManagerPage::Browse()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Select backup folder"), edBackupFolder->text());
    // A cancelled dialog returns an empty string, which must not replace the present folder.
    if (!folder.isEmpty())
        TakeFolder(folder);
}

void TBackupManagerPage::ClearFolder()
{
    const QString folder = edBackupFolder->text();
    // Single quotes are doubled because the name is shown between single quotes: it's appears as
    // 'it''s'.
    const QString quoted = QString(folder).replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!ConfirmDialog(tr("Are you sure you want to clear ") + QLatin1Char('\'') + quoted +
                       QStringLiteral("'?")))
        return;
    // Every file there, copy or not; folders inside stay.
    DeleteFilesInFolder(folder);
    RefreshBackupList();
}

// Only asks and then emits; the empty target stands for the copy's original path, the one named in
// the question.
void TBackupManagerPage::Restore()
{
    const QList<QTreeWidgetItem*> rows = BackupListView->selectedItems();
    if (rows.isEmpty())
        return;
    if (ConfirmDialog(tr("Restore \"%1\" database from backup?").arg(rows.first()->text(colTitle)) +
                      QStringLiteral("\r\r") +
                      tr("The present content of \"%1\" is replaced; a backup copy of it is "
                         "made first.")
                          .arg(rows.first()->text(colPath))))
        emit RestoreRequested(m_folder + SelectedCopy(), QString());
}

void TBackupManagerPage::RestoreAs()
{
    QFileDialog dialog(this, tr("Restore database As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an extension gets one, so "copy" becomes "copy.svd".
    dialog.setDefaultSuffix(QStringLiteral("svd"));
    dialog.setNameFilters(
        {QApplication::applicationName() + tr(" database (*.svd)"), tr("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The selection is looked up after the dialog closes, and without one no request is sent.
    const QString copy = SelectedCopy();
    if (!copy.isEmpty())
        emit RestoreRequested(m_folder + copy, dialog.selectedFiles().first());
}

void TBackupManagerPage::DeleteCopy()
{
    const QList<QTreeWidgetItem*> rows = BackupListView->selectedItems();
    // The question is asked only when a row is selected, as the first test ends the condition.
    if (rows.isEmpty() || !ConfirmDialog(tr("Delete selected copy from backup directory?")))
        return;
    // The row goes only after its file is gone, so a failed removal leaves the copy listed.
    // Deleting the item also takes it out of the tree.
    if (QFile::remove(m_folder + SelectedCopy()))
        delete rows.first();
}
