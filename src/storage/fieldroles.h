#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class TItemObject;

// The words that make a field secret when its name holds one of them.
QStringList DefaultSecretWords();

// What a secret value shows while it is hidden: the same for every value,
// so that not even its length shows.
QString SecretDots();

// The words as a user writes them (separated by commas), and back.
QStringList SecretWordsFromText(const QString& text);
QString SecretWordsText(const QStringList& words);

// Whether `name` holds one of `words` as a whole word (or as whole words, for
// a word of several), in any case.
bool IsSecretFieldName(const QString& name, const QStringList& words);

// Whether a field of this name holds a one-time code's seed (its name says
// TOTP, OTP or 2FA, as whole words, in any case). Such a field is secret
// whatever the secret words are.
bool IsOneTimeCodeFieldName(const QString& name);

// The web address a value stands for: the value itself when, trimmed, it is
// an address with a web or file-transfer scheme, or one starting "www." (taken
// as https); none otherwise.
QUrl WebAddressOf(const QString& value);

// The values an item's one-key copies take, by position; -1 where it has none.
struct TQuickValues
{
    int secret = -1; // the first value of a secret field
    int login = -1;  // the user name: the first field named so (User name,
                     // Login, E-mail...), else the first value after the
                     // item's name that is neither secret nor an address,
                     // else the name
    int address = -1; // the first value that is a web address
    int code = -1;    // the first value of a one-time code field (never the
                      // secret above)
};

TQuickValues FindQuickValues(const TItemObject& item, const QStringList& secretWords);
// Whether the item's field at `position` is secret (a one-time code's too).
bool IsSecretField(const TItemObject& item, int position, const QStringList& secretWords);
// Whether the item's field at `position` holds a one-time code's seed.
bool IsOneTimeCodeField(const TItemObject& item, int position);
