/*
 * Lets the user enter or read in a one-time code seed, and shows the code it gives right now as
 * proof that it works. The text box is the only store of the value: typing, a picture's QR code
 * and the starting value all end up there. Each change of its text, and a timer once a second,
 * runs the same check, which parses the text afresh, sets the message and enables or disables OK.
 * The caller gets the box's trimmed text, not the parsed settings, and only after the text has
 * parsed once more on OK.
 */
#include "onetimecodedialog.h"

#include "clipboard.h"
#include "icons.h"
#include "msgdialog.h"
#include "otpsettings.h"
#include "qrcodes.h"
#include "totp.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

TfrmOneTimeCode::TfrmOneTimeCode(const QString& value, QWidget* parent)
    : QDialog(parent), m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("frmOneTimeCode"));
    setWindowTitle(tr("Set up one-time code"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("&Seed or key URI (otpauth://totp/...):"), this);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    edSecret = new QLineEdit(value.trimmed(), this);
    edSecret->setObjectName(QStringLiteral("edSecret"));
    edSecret->setAccessibleName(tr("Seed or key URI"));
    edSecret->setEchoMode(QLineEdit::Password);
    edSecret->setMinimumWidth(360);
    caption->setBuddy(edSecret);
    row->addWidget(edSecret, 1);
    btnShowSecret = new QToolButton(this);
    btnShowSecret->setObjectName(QStringLiteral("btnShowSecret"));
    btnShowSecret->setCheckable(true);
    btnShowSecret->setAutoRaise(true);
    btnShowSecret->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // Keeps echo mode, icon, accessible name and tooltip in step with the button's state.
    auto showSecret = [this](bool shown) {
        edSecret->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        btnShowSecret->setIcon(EyeIcon(shown));
        const QString action = shown ? tr("Hide seed") : tr("Show seed");
        btnShowSecret->setAccessibleName(action);
        btnShowSecret->setToolTip(action + QStringLiteral(" (Ctrl+H)"));
    };
    // Called by hand because toggled fires only on a change, and the button starts unchecked;
    // without this it would have no icon or name until the first click.
    showSecret(false);
    connect(btnShowSecret, &QToolButton::toggled, this, showSecret);
    // What the box selects while shown does not stay in the primary selection.
    connect(edSecret, &QLineEdit::selectionChanged, this,
            [this] { QTimer::singleShot(0, this, &ClearOwnSelection); });
    row->addWidget(btnShowSecret);
    layout->addLayout(row);

    btnReadImage = new QPushButton(tr("&Read QR code from picture..."), this);
    btnReadImage->setObjectName(QStringLiteral("btnReadImage"));
    connect(btnReadImage, &QPushButton::clicked, this, &TfrmOneTimeCode::ReadImage);
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(btnReadImage);
    readRow->addStretch(1);
    layout->addLayout(readRow);

    lblCode = new QLabel(this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    lblCode->setWordWrap(true);
    // The issuer and account shown here come from the entered URI, so any markup in them must
    // appear as plain characters.
    lblCode->setTextFormat(Qt::PlainText);
    // Room for two lines, the code and the "For:" line, so that a short message does not shrink
    // the label below that.
    lblCode->setMinimumHeight(2 * lblCode->fontMetrics().height());
    layout->addWidget(lblCode);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOneTimeCode::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setTabOrder(edSecret, btnShowSecret);
    setTabOrder(btnShowSecret, btnReadImage);
    setTabOrder(btnReadImage, btnOK);

    connect(edSecret, &QLineEdit::textChanged, this, &TfrmOneTimeCode::Check);
    // The code shown stays the code of the moment.
    m_ticker->setTimerType(Qt::PreciseTimer);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &TfrmOneTimeCode::Check);
    m_ticker->start();
    // The starting text was set before textChanged was connected, so it needs its own check. It
    // has to come after lblCode and btnOK exist, since both are used there.
    Check();
    edSecret->setFocus();
}

QString TfrmOneTimeCode::Value() const
{
    return edSecret->text().trimmed();
}

// Runs on every edit and every tick, so it must stay cheap and must not change edSecret, which
// would call it again.
void TfrmOneTimeCode::Check()
{
    // An empty box gets a hint rather than a parse error, but OK is disabled all the same.
    if (Value().isEmpty()) {
        lblCode->setText(tr("Paste the seed or the key URI the site shows, or read its QR code "
                            "from a picture of it."));
        btnOK->setEnabled(false);
        return;
    }
    const TOtpReading reading = ReadOtpSettings(Value());
    btnOK->setEnabled(bool(reading.settings));
    if (!reading.settings) {
        lblCode->setText(reading.error);
        return;
    }
    // One reading of the clock serves both calls. With two, a period could end in between and pair
    // the old code with the new period's seconds.
    const qint64 now = totp::Now();
    const QString code = totp::Grouped(totp::Code(*reading.settings, now));
    const int left = totp::SecondsLeft(*reading.settings, now);
    // tr() fills %n from `left` and picks the plural form; arg() then fills %1. With 12 seconds
    // left the text reads "(12 seconds left)".
    QString text =
        tr("Code now: %1 (%n seconds left). Check that the site takes it.", nullptr, left)
            .arg(code);
    // Empty parts are dropped, so issuer "Shop" with account "user1" gives "For: Shop, user1", and
    // without an issuer just "For: user1".
    QStringList names;
    for (const QString& name : {reading.settings->issuer, reading.settings->account})
        if (!name.isEmpty())
            names << name;
    if (!names.isEmpty())
        text += QLatin1Char('\n') + tr("For: %1").arg(names.join(QStringLiteral(", ")));
    lblCode->setText(text);
}

void TfrmOneTimeCode::ReadImage()
{
    // The filter follows the image formats Qt can read at run time: png and jpg would give
    // "Pictures (*.png *.jpg)".
    QStringList filters;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(this, tr("Read QR code"),
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                       tr("Pictures (%1);;All Files (*)").arg(filters.join(QLatin1Char(' '))));
    dialog.setObjectName(QStringLiteral("ReadQrDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling leaves the box as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const QString name = QFileInfo(path).fileName();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        ErrorDialog(tr("'%1' is no picture Strova can read.").arg(name), btnReadImage, 20, -5);
        return;
    }
    const QStringList codes = ReadQrCodes(image);
    // A picture may hold other codes beside it: the one-time code's is the one.
    for (const QString& text : codes) {
        // Only the scheme is compared, in any letter case. Whether the rest of the URI is usable
        // is left to Check(), which shows the parser's error if not.
        if (text.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive)) {
            // Replaces the whole text, and textChanged then runs Check(), so the new code appears
            // at once. The first match wins.
            edSecret->setText(text);
            return;
        }
    }
    // Reached only when nothing matched; the two messages tell a picture without any QR code from
    // one whose codes are of another kind.
    if (codes.isEmpty())
        ErrorDialog(tr("No QR code was found in '%1'.").arg(name), btnReadImage, 20, -5);
    else
        ErrorDialog(
            tr("The QR code in '%1' holds no one-time code (otpauth://totp/...).").arg(name),
            btnReadImage, 20, -5);
}

// Parses again instead of relying on the button's state, so the dialog closes as accepted only
// with a value that parses. Otherwise it stays open with the text kept.
void TfrmOneTimeCode::accept()
{
    const TOtpReading reading = ReadOtpSettings(Value());
    if (!reading.settings) {
        ErrorDialog(reading.error, edSecret, 20, -5);
        return;
    }
    QDialog::accept();
}

// No value means cancelled, so a caller can tell that from a result and keep what it had.
std::optional<QString> SetUpOneTimeCode(const QString& value, QWidget* parent)
{
    TfrmOneTimeCode dialog(value, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Value();
}
