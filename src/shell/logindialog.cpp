/*
 * Asks for the password of a protected database in a modal dialog. AskDatabasePassword runs the
 * dialog and hands back the text; accept compares the digest of what was typed with the stored one
 * and closes the dialog on a match, after the third wrong answer, or when the header needs another
 * key. The flag loginShown keeps a second prompt from opening while the first one's event loop
 * runs.
 */
#include "logindialog.h"

#include "dbfile.h"
#include "passwordbox.h"
#include "shellfolders.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QVBoxLayout>

namespace {
bool loginShown = false;
}

TfrmLogin::TfrmLogin(const TDigest& digest, const QString& path, QWidget* parent)
    : QDialog(parent), m_digest(digest), m_path(path)
{
    setWindowTitle(tr("Enter password"));
    auto* layout = new QVBoxLayout(this);
    InfoLabel =
        new QLabel(tr("\"%s\" is password protected, %s type your password to continue..."), this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    InfoLabel->setFixedWidth(320);
    // The label's own text is the pattern: the shortened path, then the user.
    const QString shortPath = InfoLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, InfoLabel->width() - 3);
    const QString user = UserName();
    QString text = InfoLabel->text();
    text.replace(text.indexOf(QLatin1String("%s")), 2, shortPath);
    // The name brings its own comma: "guest" gives "guest," and an empty name leaves no stray
    // comma behind.
    text.replace(text.indexOf(QLatin1String("%s")), 2, user.isEmpty() ? QString() : user + QLatin1Char(','));
    InfoLabel->setText(text);
    layout->addWidget(InfoLabel);
    Edit1 = AddPasswordPrompt(this, layout);
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void TfrmLogin::accept()
{
    if (SameDigest(DigestOfText(Edit1->text().toUtf8()), m_digest)) {
        QDialog::accept();
        return;
    }
    QApplication::beep();
    // Such a file counts as no wrong answer: typing again would not help, so the dialog ends here.
    if (MadeWithAnotherHeaderKey(m_path, Edit1->text().toUtf8())) {
        QMessageBox::critical(this, QApplication::applicationName(),
                              tr("\"%1\" was made by a Strova built with another header key "
                                 "(header passphrase): its header cannot be read here, though the "
                                 "password is right.")
                                  .arg(m_path));
        reject();
        return;
    }
    ++Attempts;
    QMessageBox::critical(this, QApplication::applicationName(), tr("Wrong password!"));
    QThread::msleep(300);
    // Attempts is already raised: at 1 and 2 the box is offered again, at 3 the dialog is
    // rejected.
    if (Attempts >= kMaxAttempts) {
        reject();
        return;
    }
    // The next try replaces what was typed.
    Edit1->setFocus();
    Edit1->selectAll();
}

bool IsLoginDialogShown()
{
    return loginShown;
}

QString AskDatabasePassword(const TDigest& digest, const QString& path, QWidget* parent)
{
    if (loginShown)
        return {};
    loginShown = true;
    // Before the main window is shown, or while it hides in the tray, the
    // prompt stands alone, centred on the screen.
    TfrmLogin dialog(digest, path, parent && parent->isVisible() ? parent : nullptr);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    loginShown = false;
    // The dialog still lives here, so its box can be read; a rejected one gives an empty text.
    return accepted ? dialog.Edit1->text() : QString();
}
