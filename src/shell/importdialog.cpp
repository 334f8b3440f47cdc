/*
 * Asks for a file to import, its kind, its password or key file and its destination, and passes
 * them as one request to a check supplied by the caller. A path that is typed or browsed to goes
 * through SetFile, which sets the kind from the content when it can tell; a change of kind in turn
 * switches the password and key fields. The widgets themselves hold the answers, and Request()
 * reads them afresh each time. Preview and Import run the same check, but Import closes the dialog
 * only when it succeeds.
 */
#include "importdialog.h"

#include "importdetection.h"
#include "msgdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// How far into a file its kind is looked for: its signature, its XML root,
// its JSON or its CSV header.
constexpr qint64 kDetectionBytes = 1 << 20;

// A kind without a caption here falls back to its general source name, so adding one to Sources()
// still gives a usable entry.
QString Caption(TImportSource source)
{
    switch (source) {
    case TImportSource::Kdbx:
        return TfrmImport::tr("KeePass or KeePassXC database (.kdbx)");
    case TImportSource::KeePassXml:
        return TfrmImport::tr("KeePass 2 XML export");
    case TImportSource::KeePassXcCsv:
        return TfrmImport::tr("KeePassXC CSV export");
    case TImportSource::BitwardenJson:
        return TfrmImport::tr("Bitwarden JSON export (unencrypted)");
    case TImportSource::BitwardenCsv:
        return TfrmImport::tr("Bitwarden CSV export");
    case TImportSource::OnePasswordCsv:
        return TfrmImport::tr("1Password CSV export");
    case TImportSource::ChromeCsv:
        return TfrmImport::tr("Chrome, Chromium, Edge or Brave CSV export");
    case TImportSource::FirefoxCsv:
        return TfrmImport::tr("Firefox CSV export (about:logins)");
    case TImportSource::LastPassCsv:
        return TfrmImport::tr("LastPass CSV export");
    default:
        return ImportSourceName(source);
    }
}

} // namespace

// The combo box is filled in this order, so a position in this list is also a combo box index; the
// constructor and SetFile rely on that when they select by indexOf. A kind left out here cannot be
// chosen, even when detection finds it.
QList<TImportSource> TfrmImport::Sources()
{
    return {
        TImportSource::Kdbx,          TImportSource::KeePassXml,   TImportSource::KeePassXcCsv,
        TImportSource::BitwardenJson, TImportSource::BitwardenCsv, TImportSource::OnePasswordCsv,
        TImportSource::ChromeCsv,     TImportSource::FirefoxCsv,   TImportSource::LastPassCsv};
}

TfrmImport::TfrmImport(const QString& openDatabase, TCheck check, QWidget* parent)
    : QDialog(parent), m_check(std::move(check))
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(tr("Import"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* fileLabel = new QLabel(tr("&File:"), this);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edImportFile"));
    m_file->setAccessibleName(tr("File to import"));
    fileLabel->setBuddy(m_file);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("btnImportBrowse"));
    browse->setAccessibleName(tr("Choose the file to import"));
    grid->addWidget(fileLabel, 0, 0);
    grid->addWidget(m_file, 0, 1);
    grid->addWidget(browse, 0, 2);

    auto* kindLabel = new QLabel(tr("Ki&nd:"), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbImportKind"));
    m_kind->setAccessibleName(tr("Kind of file"));
    // The kind travels as an integer in the item's data, and Request() casts it back, so the
    // captions can change freely.
    for (TImportSource source : Sources())
        m_kind->addItem(Caption(source), int(source));
    // BitwardenJson is at position 3, counting from 0, and is also the default in TImportRequest.
    // The change signal is not connected yet, so KindChanged does not run here.
    m_kind->setCurrentIndex(int(Sources().indexOf(TImportSource::BitwardenJson)));
    kindLabel->setBuddy(m_kind);
    grid->addWidget(kindLabel, 1, 0);
    grid->addWidget(m_kind, 1, 1, 1, 2);

    auto* passwordLabel = new QLabel(tr("&Password:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edImportPassword"));
    m_password->setAccessibleName(tr("Password of the file"));
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(m_password, 2, 1, 1, 2);

    auto* keyLabel = new QLabel(tr("&Key file:"), this);
    m_keyFile = new QLineEdit(this);
    m_keyFile->setObjectName(QStringLiteral("edImportKeyFile"));
    m_keyFile->setAccessibleName(tr("Key file of the file"));
    keyLabel->setBuddy(m_keyFile);
    m_keyFileBrowse = new QPushButton(tr("B&rowse..."), this);
    m_keyFileBrowse->setObjectName(QStringLiteral("btnImportKeyFile"));
    m_keyFileBrowse->setAccessibleName(tr("Choose the key file"));
    grid->addWidget(keyLabel, 3, 0);
    grid->addWidget(m_keyFile, 3, 1);
    grid->addWidget(m_keyFileBrowse, 3, 2);

    m_intoOpen = new QRadioButton(openDatabase.isEmpty()
                                      ? tr("Into the &open database")
                                      : tr("Into the &open database '%1'").arg(openDatabase),
                                  this);
    m_intoOpen->setObjectName(QStringLiteral("rbIntoOpen"));
    m_intoOpen->setAccessibleName(tr("Into the open database"));
    m_intoNew = new QRadioButton(tr("Into a ne&w database"), this);
    m_intoNew->setObjectName(QStringLiteral("rbIntoNew"));
    m_intoNew->setAccessibleName(tr("Into a new database"));
    // Without an open database only the new one can be chosen, and it is checked from the start.
    // The two buttons share a parent, which makes them exclude each other without a button group.
    m_intoOpen->setEnabled(!openDatabase.isEmpty());
    (openDatabase.isEmpty() ? m_intoNew : m_intoOpen)->setChecked(true);
    layout->addWidget(m_intoOpen);
    layout->addWidget(m_intoNew);

    auto* previewButton = new QPushButton(tr("Pre&view"), this);
    previewButton->setObjectName(QStringLiteral("btnImportPreview"));
    previewButton->setAccessibleName(tr("Show what will be added"));
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(previewButton);
    previewRow->addStretch();
    layout->addLayout(previewRow);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("memoImportPreview"));
    m_preview->setAccessibleName(tr("What will be added"));
    m_preview->setReadOnly(true);
    layout->addWidget(m_preview, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Import"));
    ok->setObjectName(QStringLiteral("btnImport"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    // The OK button leads to the overridden accept(), so pressing it does not close the dialog
    // until the file has passed the check.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmImport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmImport::reject);
    connect(browse, &QPushButton::clicked, this, &TfrmImport::BrowseFile);
    connect(m_keyFileBrowse, &QPushButton::clicked, this, &TfrmImport::BrowseKeyFile);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TfrmImport::KindChanged);
    connect(previewButton, &QPushButton::clicked, this, &TfrmImport::Preview);
    // A typed path gets the same kind detection as a browsed one, once editing ends and not at
    // every keystroke.
    connect(m_file, &QLineEdit::editingFinished, this, [this] { SetFile(m_file->text()); });

    // Each call places the second widget right after the first, so the chain has to be built from
    // front to back. A new field needs its own link here to be reached in visual order.
    setTabOrder(m_file, browse);
    setTabOrder(browse, m_kind);
    setTabOrder(m_kind, m_password);
    setTabOrder(m_password, m_keyFile);
    setTabOrder(m_keyFile, m_keyFileBrowse);
    setTabOrder(m_keyFileBrowse, m_intoOpen);
    setTabOrder(m_intoOpen, m_intoNew);
    setTabOrder(m_intoNew, previewButton);
    setTabOrder(previewButton, m_preview);
    setTabOrder(m_preview, ok);
    setTabOrder(ok, buttons->button(QDialogButtonBox::Cancel));
    // Called once by hand because the kind was selected before its signal was connected; without
    // it the password and key fields would start enabled for a JSON export.
    KindChanged();
    resize(560, 420);
}

// Paths are trimmed, so a name of blanks counts as empty in accept(). The password is taken
// exactly as typed, since spaces may belong to it.
TImportRequest TfrmImport::Request() const
{
    TImportRequest request;
    request.file = m_file->text().trimmed();
    request.source = TImportSource(m_kind->currentData().toInt());
    request.password = m_password->text();
    request.keyFile = m_keyFile->text().trimmed();
    request.intoOpenDatabase = m_intoOpen->isChecked();
    return request;
}

// A path that cannot be opened is still put in the field, but the kind and the preview stay as
// they were; the reason is reported later by the check.
void TfrmImport::SetFile(const QString& path)
{
    m_file->setText(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // This read moves the file position, so readAll() below continues where it stopped: a JSON
    // file of 3 MiB is 1 MiB from here plus the remaining 2 MiB. One above 64 MiB is judged by its
    // first MiB alone.
    const QByteArray start = file.read(kDetectionBytes);
    // A JSON file is told by its members: it is read whole when it is not
    // too large to look at.
    const QByteArray content =
        start.trimmed().startsWith('{') && file.size() <= 64 * kDetectionBytes
            ? start + file.readAll()
            : start;
    if (const std::optional<TImportSource> source = DetectImportSource(content, path)) {
        // The index is -1 for a detected kind that is not offered; the user's choice then stands.
        const int index = int(Sources().indexOf(*source));
        if (index >= 0)
            m_kind->setCurrentIndex(index);
    }
    // Needed besides the clearing in KindChanged, which does not run when the new file is of the
    // kind already selected.
    m_preview->clear();
}

void TfrmImport::KindChanged()
{
    // Only a KeePass database is locked.
    const bool locked = Request().source == TImportSource::Kdbx;
    // Disabling keeps the text, so a password survives a switch to another kind and back.
    // Request() still returns it meanwhile, and ReadImportRequest uses it only for the Kdbx kind.
    m_password->setEnabled(locked);
    m_keyFile->setEnabled(locked);
    m_keyFileBrowse->setEnabled(locked);
    m_preview->clear();
}

void TfrmImport::BrowseFile()
{
    QFileDialog dialog(this, tr("Import from"), m_file->text());
    dialog.setObjectName(QStringLiteral("ImportFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {tr("Exports of other managers (*.kdbx *.xml *.json *.csv)"), tr("All files (*)")});
    // The choice goes through SetFile and not straight into the field, so that the kind is
    // detected and the old preview removed.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetFile(dialog.selectedFiles().constFirst());
}

void TfrmImport::BrowseKeyFile()
{
    QFileDialog dialog(this, tr("Key file"), m_keyFile->text());
    dialog.setObjectName(QStringLiteral("KeyFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only the path is stored; the key file is first read when a check runs.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_keyFile->setText(dialog.selectedFiles().constFirst());
}

void TfrmImport::Preview()
{
    QStringList lines;
    // The result can be ignored because a failed check puts its reason in the same lines, which
    // are shown either way.
    m_check(Request(), lines);
    m_preview->setPlainText(lines.join(QLatin1Char('\n')));
}

// The check runs again even after a preview, because the fields or the file may have changed
// since. Its success also leaves the data that ImportFromOtherManager goes on to import, so
// closing without it could import stale data or none.
void TfrmImport::accept()
{
    if (Request().file.isEmpty()) {
        ErrorDialog(tr("Choose the file to import."), m_file, 20, 2);
        return;
    }
    QStringList lines;
    if (!m_check(Request(), lines)) {
        m_preview->setPlainText(lines.join(QLatin1Char('\n')));
        // value(0) gives an empty string if the check returned no lines, where indexing would be
        // out of range. The dialog stays open so that the input can be corrected.
        ErrorDialog(lines.value(0), m_file, 20, 2);
        return;
    }
    QDialog::accept();
}
