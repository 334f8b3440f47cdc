#pragma once

#include "importeddata.h"
#include "kdbxkey.h"

#include <QByteArray>
#include <QString>

// Whether the bytes begin as a KeePass 2 file (KDBX) does.
bool LooksLikeKdbx(const QByteArray& start);

// Why a KDBX file was not read.
enum class TKdbxFailure
{
    None,
    WrongKey, // the password or the key file is not this file's
    Refused,  // parameters past Strova's bounds, or a kind it does not read
    Damaged,  // cut short or changed
};

// Reads a KDBX 4.x or 3.1 file whole: the key from the credentials, the
// content decrypted, checked, unpacked and read as KeePass XML. False with
// `error` (and `failure`) when it cannot be read; nothing is kept then.
bool ReadKdbx(const QByteArray& file, const TKdbxCredentials& credentials, TImportedData& data,
              QString& error, TKdbxFailure* failure = nullptr);

// The largest KDBX file read, and the largest content it may unpack to.
constexpr qint64 kMaxKdbxSize = qint64(256) << 20;
constexpr qint64 kMaxKdbxContent = qint64(512) << 20;
