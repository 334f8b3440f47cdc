#pragma once

#include "md5.h"

#include <QByteArray>
#include <QString>

class QIODevice;

#include <functional>
#include <optional>

// An attached file: "svf", the digest of the password it was written with,
// then the source as a compressed stream (a zlib stream and the 8-byte size)
// encrypted with that password over its whole 16-byte blocks. All of it is
// made and read in fixed-size pieces, so memory stays flat for any size, and
// the file written takes its name only once it is whole.
constexpr char kAttachmentSignature[] = "svf";
constexpr qint64 kAttachmentHeader = 19;

// Hears how many bytes of the file read so far have been handled; false
// stops the work, which then throws TCancelled with nothing written.
using TProgress = std::function<bool(qint64 done)>;

// Writes the attachment `target` from the file `source`. Throws
// TStorageError (with the system's text) when either cannot be had.
void PackAttachment(const QString& source, const QString& target, const QByteArray& password,
                    const TProgress& progress = {});
// The same from a device open for reading (`sourceName` names it in
// messages): a file's content that never lay on the disk in clear.
void PackAttachment(QIODevice& source, const QString& sourceName, const QString& target,
                    const QByteArray& password, const TProgress& progress = {});

// The same for bytes held in memory (what Strova keeps of its own: an
// item's former version, a deleted item), so that they never lie anywhere
// in clear.
void PackAttachmentData(const QByteArray& content, const QString& target,
                        const QByteArray& password);

// Asked for the password of an attachment written under another one: the
// typed text, or nothing when the user gave up.
using TAskPassword = std::function<std::optional<QByteArray>()>;

// Restores the attachment into `target`; a file without the signature is
// copied as it is. False when no password that fits was given (nothing is
// written then). Throws TStorageError for a damaged attachment or a file
// that cannot be read or written; `target` is untouched in every failure.
bool UnpackAttachment(const QString& attachment, const QString& target, const QByteArray& password,
                      const TAskPassword& askPassword = {}, const TProgress& progress = {});
// The same into a device (standard output) as the bytes come: a damage
// found late throws after the bytes before it were written. `targetName`
// names the device in messages.
bool UnpackAttachment(const QString& attachment, QIODevice& target, const QString& targetName,
                      const QByteArray& password, const TAskPassword& askPassword = {},
                      const TProgress& progress = {});

// The bytes PackAttachmentData wrote; nothing for a file written under
// another password or one that is no attachment. Throws TStorageError for a
// damaged one.
std::optional<QByteArray> UnpackAttachmentData(const QString& attachment,
                                               const QByteArray& password);

// Re-encrypts an attachment written under `oldPassword` for `newPassword`
// into `target` (the attachment itself when empty); false, writing nothing,
// when it was written under another password or is no attachment. Throws
// TStorageError when it cannot be written.
bool RekeyAttachment(const QString& attachment, const QByteArray& oldPassword,
                     const QByteArray& newPassword, const QString& target = QString(),
                     const TProgress& progress = {});

// The digest of the password the attachment was written under; nothing for
// a file that is no attachment, one cut short inside its header (for the
// reader to call damaged) and one that cannot be read.
std::optional<TDigest> AttachmentDigest(const QString& file);
// The size of the file `attachment` was made from, read from the size that
// ends its compressed stream: the file's own size when it is no attachment,
// nothing when it was written under another password than `password`, is
// too short to hold the size, or cannot be read.
std::optional<qint64> AttachmentSourceSize(const QString& attachment, const QByteArray& password);
// Whether `attachment` is one written under `password`; false for another
// password, for a file that is no attachment and for one that cannot be read.
bool AttachmentHasPassword(const QString& attachment, const QByteArray& password);
