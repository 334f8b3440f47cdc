#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What opens a KeePass file: its password, its key file, or both.
struct TKdbxCredentials
{
    std::optional<QByteArray> password; // UTF-8
    std::optional<QByteArray> keyFile;  // the key file's content
};

// The 32 bytes a key file stands for: the key of an XML key file (version
// 1.0 in base64, 2.0 in hex with its check), a file of exactly 32 bytes, or
// of 64 hex digits, as they are; any other file's SHA-256. Nothing, with
// `error` set, for an XML key file that is damaged.
std::optional<QByteArray> KeyFileKey(const QByteArray& content, QString& error);

// The composite key: SHA-256 over the password's SHA-256 and the key
// file's key, each when given.
std::optional<QByteArray> CompositeKey(const TKdbxCredentials& credentials, QString& error);
