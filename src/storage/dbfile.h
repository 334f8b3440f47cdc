#pragma once

#include "md5.h"

#include <QByteArray>
#include <QString>

class QIODevice;
class TByteWriter;
class TGroupObject;
class TItemObject;
class TRepository;

// The database file: a plain signature, a header block under the shared
// header key, and the body under the database password.
constexpr char kSignature[] = "StrovaData";
constexpr qint64 kSignatureSize = 10;
constexpr qint64 kTitleOffset = 16;

// The key of every header: the hex form of the build's header passphrase.
QByteArray DefaultHeaderKey();

// A group's own data and field definitions (not its Id or items), and one
// item, as the body stores them.
void WriteGroupDefinition(TByteWriter& out, const TGroupObject& group);
void WriteItem(TByteWriter& out, const TItemObject& item);

// The whole file's bytes for the repository as it is now.
QByteArray SerializeDatabase(const TRepository& repository);

// Writes the whole file at position 0 of `stream` and leaves the position at
// its end; the caller cuts the file there. Throws TStorageError on a write error.
void WriteDatabase(const TRepository& repository, QIODevice& stream);

// What the header says of the password.
struct TPasswordHeader
{
    bool isProtected = false;
    TDigest digest{};
    // The header block of an unprotected file did not decrypt to a
    // consistent digest: its title and date are lost, its plain body may
    // still be whole (digest is then that of the empty password).
    bool damaged = false;
};

// Reads the title and creation date into the repository and leaves the
// stream at the start of the body. Returns the number of filler bytes that
// end the body; `password`, when given, receives the protected flag and the
// stored digest. Throws TStorageError when the header is cut short, or when
// a protected file's flag and digest disagree; for an unprotected file whose
// header block is damaged the title becomes the file's name and `damaged`
// is set.
int ReadHeader(TRepository& repository, QIODevice& stream, TPasswordHeader* password = nullptr);

// A protected flag is 1 exactly when the digest is not that of the empty
// password; a header where they disagree is damaged.
bool IsConsistent(uint8_t flag, const TDigest& digest);

// Reads the rest of `stream` as the body, with the repository's password,
// into its groups. Returns the code of a broken limit (leNone when none
// broke); data that end early, or a value without a field, throw
// TStorageError. Groups read completely before a failure stay in the
// container.
[[nodiscard]] int32_t ReadBody(TRepository& repository, QIODevice& stream, int filler);

// For a file that is not open: whether it is protected, and the digest of its
// password. False when the file cannot be read, its header is cut short or
// its flag and digest disagree, unless the file is unprotected and its plain
// body reads whole (a damaged header block then costs only the title).
bool ReadPasswordDigest(const QString& path, bool& isProtected, TDigest& digest);

// Whether a password that does not match the header's digest still reads
// the body of the file at `path` whole: then the header is what does not
// decode, as for a file made by a build with another header passphrase.
bool MadeWithAnotherHeaderKey(const QString& path, const QByteArray& password);

bool HasSignature(const QString& path);
bool HasSignature(QIODevice& stream);
