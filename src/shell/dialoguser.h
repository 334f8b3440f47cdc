#pragma once

#include "sessionuser.h"

#include <memory>

class QProgressDialog;
class QWidget;

// The person at the window, asked and told through the program's dialogs.
class TDialogUser : public TSessionUser
{
public:
    explicit TDialogUser(QWidget& window);
    ~TDialogUser() override;

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    void Refusal(const QString& text) override;
    void Beep() override;
    bool Confirm(const QString& question) override;
    QString FileToOpen(const QString& folder) override;
    QString FileToSaveAs(const QString& title, const QString& folder) override;
    std::optional<QString> DatabasePassword(const TDigest& digest, const QString& path,
                                            bool overWindow) override;
    TDatabaseRec NewDatabase(const QString& folder,
                             const std::function<bool(const TDatabaseRec&)>& create) override;
    std::optional<TPSWRecord> PasswordChange(const QString& current) override;
    std::optional<QString> Properties(TRepository& repository,
                                      const std::function<void()>& changePassword) override;
    bool WaitWhileWritten(const QString& path, std::chrono::milliseconds time) override;
    void RunWork(const QString& label,
                 const std::function<void(const TSessionProgress&)>& work) override;

private:
    QWidget* Parent() const;

    QWidget& m_window;
    // Made at the first wait for a writer, gone when the wait is over; its
    // Cancel (or the window closing, which rejects it) stops the wait.
    std::unique_ptr<QProgressDialog> m_writerWait;
    bool m_writerWaitStopped = false;
};
