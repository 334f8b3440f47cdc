/*
 * Answers a session's questions from fields and queues the test fills beforehand, and notes
 * messages in one list the test reads afterwards. File names and passwords leave the front of
 * their queues one per question, so they must be queued in the order the session asks for them.
 * Both file questions share one queue, as do both password questions.
 */
#pragma once

#include "createdialog.h"
#include "passworddialog.h"
#include "sessionuser.h"

#include <QStringList>

#include <deque>
#include <thread>

// The user of a session in a test: answers from the script, and every
// message noted, with no dialog at all.
class TScriptedUser : public TSessionUser
{
public:
    void Error(const QString& text) override { told << QStringLiteral("error: ") + text; }
    void Warning(const QString& text) override { told << QStringLiteral("warning: ") + text; }
    void Information(const QString& text) override { told << QStringLiteral("info: ") + text; }
    void Refusal(const QString& text) override { told << QStringLiteral("refused: ") + text; }
    void Beep() override {}
    bool Confirm(const QString& question) override
    {
        told << QStringLiteral("asked: ") + question;
        return confirm;
    }
    QString FileToOpen(const QString&) override { return Next(files); }
    QString FileToSaveAs(const QString&, const QString&) override { return Next(files); }
    // With no password left the answer is nullopt, where a file question would get an empty
    // string; an empty password has to be queued as such.
    std::optional<QString> DatabasePassword(const TDigest&, const QString& path, bool) override
    {
        told << QStringLiteral("password for ") + path;
        if (passwords.empty())
            return std::nullopt;
        return Next(passwords);
    }
    TDatabaseRec NewDatabase(const QString&,
                             const std::function<bool(const TDatabaseRec&)>& create) override
    {
        return create(newDatabase) ? newDatabase : TDatabaseRec{};
    }
    std::optional<TPSWRecord> PasswordChange(const QString& current) override
    {
        if (passwords.empty())
            return std::nullopt;
        return TPSWRecord{current, Next(passwords)};
    }
    std::optional<QString> Properties(TRepository&, const std::function<void()>&) override
    {
        return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    }
    bool WaitWhileWritten(const QString&, std::chrono::milliseconds time) override
    {
        // Blocks the calling thread for the whole time; no events are handled meanwhile.
        std::this_thread::sleep_for(time);
        return true;
    }
    void RunWork(const QString&, const std::function<void(const TSessionProgress&)>& work) override
    {
        // The work runs on the calling thread, and its progress reports are answered with true
        // each time.
        work([](qint64, qint64) { return true; });
    }

    QStringList told;
    bool confirm = true;
    std::deque<QString> files;
    std::deque<QString> passwords;
    TDatabaseRec newDatabase;
    QString title;

private:
    static QString Next(std::deque<QString>& answers)
    {
        // front() of an empty deque is undefined, so this check must come first.
        if (answers.empty())
            return QString();
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
