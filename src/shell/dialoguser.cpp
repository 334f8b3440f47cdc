/*
 * Puts the session's questions and messages on the screen as dialogs and turns the answers into
 * plain values, so the caller handles no widgets. A cancelled file dialog gives an empty string, a
 * cancelled password or properties dialog gives nullopt. The calls stand alone except for
 * WaitWhileWritten, which keeps its progress dialog from one call to the next until it is called
 * with a time of zero.
 */
#include "dialoguser.h"

#include "backgroundwork.h"
#include "createdialog.h"
#include "logindialog.h"
#include "msgdialog.h"
#include "passworddialog.h"
#include "propertiesdialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

namespace {

QString Filter()
{
    // Qt splits the filter at ";;", so the dialog offers two entries, with the database files
    // first.
    return QApplication::applicationName() + QObject::tr(" database (*.svd)") +
           QStringLiteral(";;") + QObject::tr("All Files (*)");
}

} // namespace

TDialogUser::TDialogUser(QWidget& window) : m_window(window) {}

TDialogUser::~TDialogUser() = default;

QWidget* TDialogUser::Parent() const
{
    return DialogParentFor(&m_window);
}

void TDialogUser::Error(const QString& text)
{
    ErrorDialog(text);
}

void TDialogUser::Warning(const QString& text)
{
    WarningDialog(text);
}

void TDialogUser::Information(const QString& text)
{
    InfoDialog(text);
}

void TDialogUser::Refusal(const QString& text)
{
    QMessageBox::critical(Parent(), QApplication::applicationName(), text);
}

void TDialogUser::Beep()
{
    QApplication::beep();
}

bool TDialogUser::Confirm(const QString& question)
{
    return ConfirmDialog(question);
}

QString TDialogUser::FileToOpen(const QString& folder)
{
    QFileDialog dialog(&m_window, QObject::tr("Open data file"), folder, Filter());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // constFirst needs a list that is not empty, so an accepted dialog without a selection counts
    // as cancelled too.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString TDialogUser::FileToSaveAs(const QString& title, const QString& folder)
{
    QFileDialog dialog(&m_window, title, folder, Filter());
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "accounts" becomes "accounts.svd".
    dialog.setDefaultSuffix(QStringLiteral("svd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> TDialogUser::DatabasePassword(const TDigest& digest, const QString& path,
                                                     bool overWindow)
{
    const QString password = AskDatabasePassword(digest, path, overWindow ? &m_window : nullptr);
    // An empty answer counts as none, so the caller never receives an empty password.
    if (password.isEmpty())
        return std::nullopt;
    return password;
}

TDatabaseRec TDialogUser::NewDatabase(const QString& folder,
                                      const std::function<bool(const TDatabaseRec&)>& create)
{
    return ExecuteCreateDialog(folder, &m_window, create);
}

std::optional<TPSWRecord> TDialogUser::PasswordChange(const QString& current)
{
    TPSWRecord record{current, {}};
    if (!ExecutePasswordDialog(record, &m_window))
        return std::nullopt;
    return record;
}

std::optional<QString> TDialogUser::Properties(TRepository& repository,
                                               const std::function<void()>& changePassword)
{
    TfrmSettings dialog(repository, &m_window);
    // The callback is captured by reference, which holds because exec() blocks until the dialog is
    // over and the connection ends with the dialog. It runs while the dialog is still open, so a
    // later Cancel only drops the title.
    QObject::connect(&dialog, &TfrmSettings::changePasswordRequested, &dialog,
                     [&changePassword] { changePassword(); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.edTitle->text();
}

// Called repeatedly during one wait. A time above zero pauses that long and tells whether to go
// on; zero ends the wait and removes the dialog. Calls with 200, 200 and 0 ms share one dialog and
// drop it at the third.
bool TDialogUser::WaitWhileWritten(const QString& path, std::chrono::milliseconds time)
{
    if (time.count() == 0) {
        m_writerWait.reset();
        return true;
    }
    if (!m_writerWait) {
        // Without this, a Cancel from an earlier wait would stop the new one at its first pause.
        m_writerWaitStopped = false;
        m_writerWait = std::make_unique<QProgressDialog>(
            QObject::tr("Another program is writing \"%1\". Strova waits until it is done.")
                .arg(path),
            QObject::tr("Cancel"), 0, 0, Parent());
        m_writerWait->setObjectName(QStringLiteral("WriterWaitDialog"));
        m_writerWait->setWindowModality(Qt::WindowModal);
        // The dialog stays until the call with zero resets it; it must not close or reset itself
        // by its progress value.
        m_writerWait->setAutoClose(false);
        m_writerWait->setAutoReset(false);
        auto stop = [this] { m_writerWaitStopped = true; };
        QObject::connect(m_writerWait.get(), &QProgressDialog::canceled, stop);
        QObject::connect(m_writerWait.get(), &QDialog::rejected, stop);
        m_writerWait->show();
    }
    // The window keeps painting meanwhile.
    QEventLoop loop;
    // A Cancel only sets the flag and does not quit the loop, so it is noticed when the pause has
    // run out.
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_writerWaitStopped;
}

void TDialogUser::RunWork(const QString& label,
                          const std::function<void(const TSessionProgress&)>& work)
{
    RunInBackground(Parent(), label, work);
}
