#pragma once

#include "clicommands.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// A failure that ends the command with its exit code and message.
struct TCommandError
{
    int code;
    QString message;
    bool showUsage;
};

// `showUsage`: a usage error shows how the commands are written.
[[noreturn]] inline void Fail(int code, const QString& message, bool showUsage = true)
{
    throw TCommandError{code, message, showUsage};
}

struct TOptions
{
    QStringList positional;
    std::optional<QString> passwordFile;
    std::optional<QString> newPasswordFile;
    std::optional<QString> filePasswordFile;
    std::optional<QString> title;
    std::optional<QString> format;  // export, import: json (the default) or csv
    // import: the layout of another manager's file, and what opens it
    std::optional<QString> from, sourcePasswordFile, keyFile;
    std::optional<QString> timeout; // clip
    bool force = false;
    bool noPassword = false; // create, import, passwd: a database without one
    // generate
    std::optional<QString> length, count, templateText, exclude;
    bool noUpper = false, noLower = false, noDigits = false, words = false;
    bool symbols = false, capitals = false;
    std::optional<QString> passphrase, separator;
    // ls, show, search
    bool keys = false, showSecrets = false, secrets = false;
    bool all = false; // ls: every item of every group
    std::optional<QString> field;
    QStringList fields; // mkgroup: every --field given
    // add, edit, rm: the fields in the order given
    struct TAssignment
    {
        enum TFrom
        {
            Given,
            Prompted,
            Generated
        } from;
        QString field;
        QString value;
    };
    QList<TAssignment> assignments;
    bool multiline = false; // --prompt: lines up to a "." alone or the end
    bool allowDuplicate = false; // add, edit: a name the group has already
    bool yes = false;
    bool totp = false; // show, clip: the current one-time code
    // ssh-add: the agent's constraints
    std::optional<QString> lifetime;
    bool confirm = false;
    bool help = false; // -h, --help: the command's help instead
};

// An argument as text. Bytes that are not UTF-8 would read as U+FFFD and so
// name another file than the one meant (or make one with that name): refused.
QString ArgumentText(const QByteArray& bytes);

TOptions ParseOptions(const QStringList& arguments);

void RequirePositional(const TOptions& options, int count, bool orMore = false);

int Number(const std::optional<QString>& text, const char* name, int low, int high, int fallback);

} // namespace cli
