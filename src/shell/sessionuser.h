#pragma once

#include "md5.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class TRepository;
struct TDatabaseRec;
struct TPSWRecord;

// Tells how far a piece of work is; false asks it to stop.
using TSessionProgress = std::function<bool(qint64 done, qint64 total)>;

// What the database session and its writer need from the person at the
// window: answers to questions and a place to say what happened. They
// decide; the window asks through its dialogs, a test answers from a script.
class TSessionUser
{
public:
    virtual ~TSessionUser() = default;

    virtual void Error(const QString& text) = 0;
    virtual void Warning(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    // A database that cannot be had: said in the standard message box.
    virtual void Refusal(const QString& text) = 0;
    virtual void Beep() = 0;
    // True only for Yes.
    virtual bool Confirm(const QString& question) = 0;

    // Empty: cancelled.
    virtual QString FileToOpen(const QString& folder) = 0;
    virtual QString FileToSaveAs(const QString& title, const QString& folder) = 0;
    // The database's password, checked against `digest`; none: cancelled.
    // `overWindow` false: the window stays where it is (AutoPaste).
    virtual std::optional<QString> DatabasePassword(const TDigest& digest, const QString& path,
                                                    bool overWindow = true) = 0;
    // A new database as the user describes it; `create` writes it and says
    // whether that worked (the user may then try again). Empty title:
    // cancelled.
    virtual TDatabaseRec NewDatabase(const QString& folder,
                                     const std::function<bool(const TDatabaseRec&)>& create) = 0;
    // The current and the new password; none: cancelled.
    virtual std::optional<TPSWRecord> PasswordChange(const QString& current) = 0;
    // The database's properties; the new title on OK. `changePassword`
    // runs when the user asks for it there.
    virtual std::optional<QString> Properties(TRepository& repository,
                                              const std::function<void()>& changePassword) = 0;
    // Another program writes `path` in place: waits `time` (the user may
    // stop it: false); a time of 0 says the wait is over.
    virtual bool WaitWhileWritten(const QString& path, std::chrono::milliseconds time) = 0;
    // Work that can take seconds, beside the window with its progress and
    // Cancel; what it throws is thrown here (TCancelled after Cancel).
    virtual void RunWork(const QString& label,
                         const std::function<void(const TSessionProgress&)>& work) = 0;
};
