/*
 * Builds a dialog that shows a given text as a QR code between a notice and a Close button, all in
 * the constructor, which passes the text to the drawing alone and stores it in no member.
 */
#include "codeqrwindow.h"

#include "qrcodes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCodeQrWindow::TCodeQrWindow(const QString& uri, const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CodeQrWindow"));
    // Closing frees the window, so it must be made with new, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("One-time code of %1").arg(title));
    auto* layout = new QVBoxLayout(this);
    auto* said = new QLabel(tr("Scan this with the authenticator app of your phone. It holds the "
                               "seed of the code: close it when you are done."),
                            this);
    said->setWordWrap(true);
    layout->addWidget(said);
    imgCode = new QLabel(this);
    imgCode->setObjectName(QStringLiteral("imgCode"));
    imgCode->setAlignment(Qt::AlignCenter);
    imgCode->setAccessibleName(tr("QR code of the one-time code's seed"));
    // Large enough for a phone's camera at arm's length.
    imgCode->setPixmap(QPixmap::fromImage(DrawQrCode(uri, 6)));
    layout->addWidget(imgCode, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btnClose = buttons->button(QDialogButtonBox::Close);
    btnClose->setText(tr("&Close"));
    // Close has the reject role, so its click arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    btnClose->setFocus();
}
