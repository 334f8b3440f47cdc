/*
 * Builds the export form under a clear-text warning and holds what the caller reads once it
 * closes: a layout and a file name. It writes no file itself. Format() and FileName() read the
 * widgets directly, so there is no copy to keep in step. Choosing a layout adapts the proposed
 * name through FormatChanged(), Browse() can replace it, and accept() closes the form only when
 * the name is neither blank nor an existing folder.
 */
#include "exportdialog.h"

#include "msgdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmExport::TfrmExport(const QString& folder, const QString& baseName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(tr("Export"));
    auto* layout = new QVBoxLayout(this);

    // QLabel takes this as rich text because of its tags, so a literal greater-than sign has to be
    // written as an entity, in translations too.
    auto* warning = new QLabel(
        tr("<b>The exported file holds every password and secret of this database in clear "
           "text.</b> Anyone who can read the file can read them. Keep it only until the other "
           "program has read it, then remove it (Tools &gt; Complete file removal)."),
        this);
    warning->setObjectName(QStringLiteral("lblExportWarning"));
    warning->setWordWrap(true);
    layout->addWidget(warning);

    auto* formatLabel = new QLabel(tr("Layout:"), this);
    layout->addWidget(formatLabel);
    m_keepassXml = new QRadioButton(tr("&KeePass 2 XML, with the attached files "
                                       "(KeePassXC, KeePass)"),
                                    this);
    m_keepassXml->setObjectName(QStringLiteral("rbKeePassXml"));
    m_keepassXml->setAccessibleName(tr("KeePass 2 XML"));
    m_flatCsv = new QRadioButton(tr("Flat &CSV, one line per item, no attached files "
                                    "(KeePassXC, Bitwarden)"),
                                 this);
    m_flatCsv->setObjectName(QStringLiteral("rbFlatCsv"));
    m_flatCsv->setAccessibleName(tr("Flat CSV"));
    m_keepassXml->setChecked(true);
    layout->addWidget(m_keepassXml);
    layout->addWidget(m_flatCsv);

    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(tr("&File:"), this);
    // The .xml suffix has to agree with the layout checked above, since FormatChanged() swaps only
    // the suffix of the other layout. Folder /home/u and base name vault give /home/u/vault.xml.
    m_file = new QLineEdit(QDir(folder).filePath(baseName + QStringLiteral(".xml")), this);
    m_file->setObjectName(QStringLiteral("edExportFile"));
    m_file->setAccessibleName(tr("File to export to"));
    fileLabel->setBuddy(m_file);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("btnExportBrowse"));
    browse->setAccessibleName(tr("Choose the file to export to"));
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Export"));
    ok->setObjectName(QStringLiteral("btnExport"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmExport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmExport::reject);
    connect(browse, &QPushButton::clicked, this, &TfrmExport::Browse);
    // Radio buttons under one parent exclude each other, so this one toggles on a switch in either
    // direction and the CSV button needs no connection. Connecting after setChecked(true) keeps
    // the slot from running during construction.
    connect(m_keepassXml, &QRadioButton::toggled, this, &TfrmExport::FormatChanged);

    setTabOrder(m_keepassXml, m_flatCsv);
    setTabOrder(m_flatCsv, m_file);
    setTabOrder(m_file, browse);
    setTabOrder(browse, ok);
    setTabOrder(ok, buttons->button(QDialogButtonBox::Cancel));
    m_keepassXml->setFocus();
}

TfrmExport::TFormat TfrmExport::Format() const
{
    return m_flatCsv->isChecked() ? TFormat::FlatCsv : TFormat::KeePassXml;
}

QString TfrmExport::FileName() const
{
    return m_file->text().trimmed();
}

// Swaps the extension only when the name ends in the other layout's one, so out.txt stays as
// typed. Cutting other.size() characters leaves the dot: on a switch to CSV, vault.xml has 9
// characters, keeps the first 6 and becomes vault.csv. Case is ignored, so VAULT.XML becomes
// VAULT.csv.
void TfrmExport::FormatChanged()
{
    const QString wanted =
        Format() == TFormat::FlatCsv ? QStringLiteral("csv") : QStringLiteral("xml");
    const QString other =
        Format() == TFormat::FlatCsv ? QStringLiteral("xml") : QStringLiteral("csv");
    QString name = FileName();
    if (name.endsWith(QLatin1Char('.') + other, Qt::CaseInsensitive))
        m_file->setText(name.left(name.size() - other.size()) + wanted);
}

void TfrmExport::Browse()
{
    const bool csv = Format() == TFormat::FlatCsv;
    QFileDialog dialog(this, tr("Export to"), FileName(),
                       csv ? tr("CSV files (*.csv)") : tr("XML files (*.xml)"));
    dialog.setObjectName(QStringLiteral("ExportFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("xml"));
    dialog.selectFile(FileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_file->setText(dialog.selectedFiles().constFirst());
}

// Runs for the Export button. Returning before QDialog::accept() leaves the form open for another
// try; blanks alone count as empty because FileName() trims.
void TfrmExport::accept()
{
    if (FileName().isEmpty()) {
        ErrorDialog(tr("Name the file to export to."), m_file, 20, 2);
        return;
    }
    if (QFileInfo(FileName()).isDir()) {
        ErrorDialog(tr("'%1' is a folder: name a file in it.").arg(FileName()), m_file, 20, 2);
        return;
    }
    QDialog::accept();
}
