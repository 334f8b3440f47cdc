/*
 * Shows the properties of one file in read-only boxes. The constructor reads them through a single
 * QFileInfo and fills the form once, so a change to the file while the dialog is open does not
 * show. ShowFileProperties runs it modally and returns when it is closed.
 */
#include "filepropertiesdialog.h"

#include "readonlyfield.h"
#include "utils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace {

// A time the file system does not record, often the creation time, comes as an invalid moment and
// reads "Unknown".
QString Moment(const QDateTime& moment)
{
    return moment.isValid() ? QLocale().toString(moment, QLocale::LongFormat)
                            : TfrmFileProperties::tr("Unknown");
}

// Judges by the permission bits: the owner's write bit picks the first part, and a read or write
// bit for group or others picks the second. Mode 0640 gives "Read and write, also readable by
// others", mode 0400 gives "Read only, for you alone".
QString Access(const QFileInfo& info)
{
    const QFile::Permissions mode = info.permissions();
    QString text = mode & QFile::WriteOwner ? TfrmFileProperties::tr("Read and write")
                                            : TfrmFileProperties::tr("Read only");
    const bool shared = mode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                QFile::WriteOther);
    text += shared ? TfrmFileProperties::tr(", also readable by others")
                   : TfrmFileProperties::tr(", for you alone");
    return text;
}

} // namespace

TfrmFileProperties::TfrmFileProperties(const QString& path, QWidget* parent) : QDialog(parent)
{
    const QFileInfo info(path);
    setWindowTitle(tr("%1 Properties").arg(info.fileName()));
    auto* layout = new QVBoxLayout(this);

    // An attachment is sealed: its kind is that of the file it holds, known
    // by its name alone.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // A theme without a picture for this kind gives a null icon; the system's own icon for the
    // file stands in.
    const QIcon themed = QIcon::fromTheme(type.iconName());
    icon->setPixmap((themed.isNull() ? QFileIconProvider().icon(info) : themed).pixmap(32));
    top->addWidget(icon);
    edName = ReadOnlyField("edName", info.fileName(), this);
    edName->setAccessibleName(tr("Name"));
    top->addWidget(edName, 1);
    layout->addLayout(top);

    auto* form = new QFormLayout;
    // Adds one row and hands the box back, so that the caller can keep it in a member. The label
    // is made by hand and tied to the box as its buddy, which lets the caption's shortcut (Alt+T
    // for "&Type:") move the focus there.
    auto add = [&](const QString& caption, QLineEdit* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
        return field;
    };
    edType = add(tr("&Type:"), ReadOnlyField("edType", type.comment(), this));
    edLocation = add(tr("&Location:"),
                     ReadOnlyField("edLocation", QDir::toNativeSeparators(info.absolutePath()), this));
    const qint64 bytes = info.size();
    // Both values go into one arg() call, which fills the places in a single pass, so nothing in
    // the first value can be taken for a place mark. The exact count is grouped by the locale,
    // 1536 as 1,536 in English.
    edSize = add(tr("&Size:"), ReadOnlyField("edSize",
                                             tr("%1 (%2 bytes)")
                                                 .arg(FormatByteSize(bytes, QLocale()),
                                                      QLocale().toString(bytes)),
                                             this));
    add(tr("C&reated:"),
        ReadOnlyField("edCreated", Moment(info.fileTime(QFileDevice::FileBirthTime)), this));
    edModified = add(tr("&Modified:"),
                     ReadOnlyField("edModified",
                                   Moment(info.fileTime(QFileDevice::FileModificationTime)), this));
    add(tr("A&ccessed:"),
        ReadOnlyField("edAccessed", Moment(info.fileTime(QFileDevice::FileAccessTime)), this));
    edAccess = add(tr("&Permissions:"), ReadOnlyField("edAccess", Access(info), this));
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in a button box, so it arrives as rejected(), not accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // At least 380 wide, so that a short path does not make a narrow window.
    resize(std::max(sizeHint().width(), 380), sizeHint().height());
}

void ShowFileProperties(const QString& path, QWidget* parent)
{
    TfrmFileProperties dialog(path, parent);
    dialog.exec();
}
