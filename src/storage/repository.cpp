#include "model.h"

#include "compress.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"
#include "filesettling.h"
#include "filesystem.h"
#include "md5.h"
#include "merge.h"
#include "runsoon.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>

// The open database: its own data, and opening, saving and closing its file.

namespace {

constexpr char kSeenRecordHead[] = "strova seen 1";

} // namespace

TRepository::TRepository(const QString& fileName, const QByteArray& password,
                         const QByteArray& title)
    : FileName(fileName), CompanionName(CompanionNameOf(fileName)), Created(daycount::Today()),
      HeaderKey(DefaultHeaderKey()), Title(title.isEmpty() ? QByteArray("New database") : title)
{
    // Groups do not exist yet, so this stores the password without saving.
    SetPassword(password);
    m_groups = std::make_unique<TGroupContainer>();
}

QString TRepository::CompanionNameOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    // Only the last name's extension counts, never a dot in a folder name.
    if (!suffix.isEmpty() || info.fileName().endsWith(QLatin1Char('.')))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".~$~");
}

QString TRepository::ReservedNameReason(const QString& fileName)
{
    if (IsPassingName(QFileInfo(fileName).fileName()))
        return QStringLiteral("names beginning with \"%1\" are kept for the files Strova has "
                              "only in passing")
            .arg(QLatin1String(kPassingPrefix));
    // Its companion copy would be the file itself, deleted at close.
    if (CompanionNameOf(fileName) == fileName)
        return QStringLiteral("names ending in \".~$~\" are kept for the companion copies of open "
                              "databases");
    return QString();
}

bool TRepository::SetPassword(const QByteArray& text)
{
    if (ReadOnly)
        return false;
    QByteArray formerPassword = m_encodedPassword;
    const TDigest formerDigest = m_passwordDigest;
    m_encodedPassword = EncodeText(text);
    m_passwordDigest = DigestOfText(text);
    if (m_groups && !Save()) {
        // The file keeps the old password, and so does the database.
        m_encodedPassword = formerPassword;
        m_passwordDigest = formerDigest;
        return false;
    }
    WipeOwned(formerPassword);
    Changed();
    return true;
}

QByteArray TRepository::GetPassword() const
{
    return DecodeText(m_encodedPassword);
}

bool TRepository::SetTitle(const QByteArray& text)
{
    if (text == Title)
        return true;
    const QByteArray former = Title;
    Title = text;
    if (!Save()) {
        Title = former; // as the file still has it
        return false;
    }
    Changed();
    return true;
}

void TRepository::SetReadOnly(bool flag)
{
    m_groups->ReadOnly = flag;
    ReadOnly = flag;
    Changed();
}

int TRepository::TotalItems() const
{
    int total = 0;
    for (const auto& group : *m_groups)
        total += group->Items.Count();
    return total;
}

qint64 TRepository::FileSize() const
{
    return m_stream ? m_stream->size() : 0;
}

// ---- the file lifecycle -------------------------------------------------------

TRepository::~TRepository()
{
    m_stream.reset();
    m_groups.reset();
    WipeOwned(m_encodedPassword);
    WipeOwned(m_basePassword);
    DeleteCompanionCopy();
}

// Only the copy this repository made or took over is ours to delete: another
// process's, or a crash's leftover that a look-only open saw, stays.
void TRepository::DeleteCompanionCopy()
{
    if (!m_ownsCompanion)
        return;
    m_ownsCompanion = false;
    m_seenUnwritten = false;
    // Removing a file needs no write right on it. The record goes last: a
    // copy without its record is only ever kept, never taken as current.
    QFile::remove(CompanionName);
    RemoveSeenRecord();
}

bool TRepository::Open()
{
    return OpenFile(false);
}

bool TRepository::OpenForReading()
{
    return OpenFile(true);
}

void TRepository::ExamineDrive()
{
    TFileSystem& files = FileSystem();
    switch (files.DriveKind(FileName)) {
    case TDriveKind::CdRom:
        SetReadOnly(true);
        break;
    case TDriveKind::Removable: {
        // A name of our own: whatever is there already (a link planted on
        // the stick included) is neither opened nor removed.
        QString probe = CompanionName + QLatin1Char('~');
        for (int n = 1; QFileInfo(probe).exists() || QFileInfo(probe).isSymLink(); ++n)
            probe = CompanionName + QLatin1Char('~') + QString::number(n);
        if (files.CreateEmptyFile(probe)) {
            QFile::remove(probe);
        } else {
            Report(QStringLiteral("Drive %1 is write protected!\r\"%2\" is set to 'ReadOnly'")
                       .arg(files.DriveName(FileName), FileName));
            SetReadOnly(true);
        }
        break;
    }
    default:
        break;
    }
}

// The file is held to read only: saving replaces it whole, and a handle
// that could write would count as a writer of its own (ReadSettled).
bool TRepository::OpenStream()
{
    m_stream = m_lookOnly
                   ? FileSystem().OpenToLook(FileName, LastErrorText)
                   : FileSystem().OpenExclusive(FileName, QIODevice::ReadOnly, LastErrorText);
    return m_stream != nullptr;
}

int32_t TRepository::ReadContent(const QByteArray& content)
{
    QBuffer stream;
    stream.setData(content);
    stream.open(QIODevice::ReadOnly);
    return ReadContent(stream);
}

int32_t TRepository::ReadContent(QIODevice& stream)
{
    TPasswordHeader stored;
    const int filler = ReadHeader(*this, stream, &stored);
    // Never read a body with a key the header does not know: noise from a
    // wrong key can parse as an empty database and be saved over the data.
    if (!SameDigest(stored.digest, m_passwordDigest))
        throw TStorageError("the password does not match the file's header");
    const qint64 bodySize = stream.size() - stream.pos();
    const int32_t error = ReadBody(*this, stream, filler);
    HeaderDamaged = stored.damaged;
    // A damaged header is forgiven only for a body that reads as data.
    if (stored.damaged && m_groups->Count() == 0 && bodySize > filler)
        throw TStorageError("the header is damaged and the rest is no readable body");
    return error;
}

TRepository::TContentKind TRepository::Classify(const QByteArray& content) const
{
    if (!content.startsWith(QByteArray(kSignature, kSignatureSize)))
        return TContentKind::Broken;
    TRepository trial(FileName, GetPassword(), QByteArray());
    trial.HeaderKey = HeaderKey;
    try {
        QBuffer stream;
        stream.setData(content);
        stream.open(QIODevice::ReadOnly);
        TPasswordHeader stored;
        ReadHeader(trial, stream, &stored);
        if (!SameDigest(stored.digest, m_passwordDigest))
            return TContentKind::OtherPassword;
        return trial.ReadContent(content) == leNone ? TContentKind::Whole : TContentKind::Broken;
    } catch (const TStorageError&) {
        return TContentKind::Broken;
    }
}

void TRepository::RememberFile(const QByteArray& content)
{
    const std::optional<TFileStamp> stamp =
        m_stream ? FileSystem().StampOf(*m_stream) : std::nullopt;
    m_stamp = stamp.value_or(TFileStamp{});
    m_baseContent = content;
    m_basePassword = m_encodedPassword;
}

// ---- reading a file another program may be writing ---------------------------

TRepository::TReadOutcome TRepository::ReadSettled(QByteArray& content)
{
    const QDeadlineTimer deadline(kSettlingPatience);
    const TWait wait = OnWait ? OnWait : TWait(SleepFor);
    // A file that reads whole is taken at once; one that does not is read
    // again once it has been quiet a while: it may be half written.
    bool quiet = false;
    for (;;) {
        if (!WaitWhileWritten(*m_stream, quiet, deadline, wait))
            return TReadOutcome::StillWritten;
        const std::optional<TFileStamp> before = FileSystem().StampOf(*m_stream);
        if (!m_stream->seek(0)) {
            LastErrorText = QStringLiteral("Stream read error: ") + m_stream->errorString();
            return TReadOutcome::Raised;
        }
        // A file opened only to look is read straight into the memory its
        // body is decrypted in; one that may be written keeps its bytes as
        // well, to compare and merge with.
        if (!m_lookOnly) {
            // In one read of the size the file has: readAll grows its buffer
            // step by step, copying what it holds each time.
            content.resize(qMax<qint64>(m_stream->size(), 0));
            PreferLargePages(content.data(), content.size());
            const qint64 got = m_stream->read(content.data(), content.size());
            content.truncate(qMax<qint64>(got, 0));
            if (got >= 0)
                content += m_stream->readAll(); // what it grew by meanwhile
            if (m_stream->error() != QFileDevice::NoError) {
                LastErrorText = QStringLiteral("Stream read error: ") + m_stream->errorString();
                return TReadOutcome::Raised;
            }
            if (FileSystem().StampOf(*m_stream) != before) {
                quiet = true; // written while it was read
                continue;
            }
        }
        m_groups->Clear();
        TReadOutcome outcome = TReadOutcome::Loaded;
        try {
            if (const int32_t error = m_lookOnly ? ReadContent(*m_stream) : ReadContent(content)) {
                LastErrorText = QStringLiteral("the file holds ") + LoadErrorText(error);
                outcome = TReadOutcome::Failed;
            }
        } catch (const TStorageError& e) {
            LastErrorText = QString::fromStdString(e.what());
            outcome = TReadOutcome::Raised;
        }
        if (m_lookOnly) {
            if (m_stream->error() != QFileDevice::NoError) {
                LastErrorText = QStringLiteral("Stream read error: ") + m_stream->errorString();
                return TReadOutcome::Raised;
            }
            if (FileSystem().StampOf(*m_stream) != before) {
                quiet = true; // written while it was read
                continue;
            }
        }
        if (outcome == TReadOutcome::Loaded || quiet)
            return outcome;
        quiet = true;
    }
}

// ---- what an interrupted run left beside the file -----------------------------

QString TRepository::SeenRecordName() const
{
    return PassingName(FileName, QStringLiteral("seen"));
}

std::optional<TRepository::TSeenRecord> TRepository::ReadSeenRecord() const
{
    const QFileInfo info(SeenRecordName());
    if (!info.isFile() || info.isSymLink() || info.ownerId() != FileSystem().UserId())
        return std::nullopt;
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(info.filePath(), error);
    if (!file)
        return std::nullopt;
    const QList<QByteArray> lines = file->read(4096).split('\n');
    if (lines.size() < 4 || lines[0] != kSeenRecordHead)
        return std::nullopt;
    return TSeenRecord{QString::fromLatin1(lines[1]), QString::fromLatin1(lines[2]),
                       QString::fromLatin1(lines[3])};
}

void TRepository::WriteSeenRecord()
{
    const QByteArray text = QByteArray(kSeenRecordHead) + '\n' + m_seen.companion.toLatin1() +
                            '\n' + m_seen.previous.toLatin1() + '\n' + m_seen.pending.toLatin1() +
                            '\n';
    QString error;
    std::unique_ptr<QFile> handle;
    try {
        if (FileSystem().ReplaceContent(SeenRecordName(), text, handle, error))
            return;
    } catch (const TStorageError&) {
        // Removed below, as for any failure.
    }
    // A record that says less than the truth would let a stale companion
    // copy pass for the last version; without one the copy is only kept.
    RemoveSeenRecord();
}

void TRepository::RemoveSeenRecord() const
{
    // Only this program's own: another user's file there stays.
    if (IsOwnLeftover(SeenRecordName()))
        QFile::remove(SeenRecordName());
}

bool TRepository::Superseded(const QByteArray& copy, const QByteArray& content,
                             const std::optional<TSeenRecord>& seen)
{
    if (copy == content)
        return true;
    if (!seen)
        return false;
    const QString digest = DigestName(copy);
    const QString now = DigestName(content);
    // The copy taken at the last opening, and the file one of the versions
    // that run saw or wrote since.
    if (digest == seen->companion && (now == seen->previous || now == seen->pending))
        return true;
    // The former file a save swapped out for its new content, cut off
    // before it could let the former one go.
    return digest == seen->previous && now == seen->pending;
}

QString TRepository::KeepAside(const QString& path, QString& error)
{
    TFileSystem& files = FileSystem();
    const QFileInfo database(FileName);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString suffix =
        database.suffix().isEmpty() ? QString() : QLatin1Char('.') + database.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString kept = folder + database.completeBaseName() +
                             QStringLiteral(" (conflict copy %1)").arg(n) + suffix;
        const QFileInfo there(kept);
        if (there.exists() || there.isSymLink())
            continue;
        if (files.MoveAside(path, kept, error)) {
            // A copy of the user's own, to open like any database.
            files.SetReadOnly(kept, false);
            return kept;
        }
        if (!QFileInfo(kept).exists() && !QFileInfo(kept).isSymLink())
            return QString();
    }
    error = QStringLiteral("every name for a conflict copy is taken");
    return QString();
}

// A file of the user's own that may be this program's: a link, another
// user's file, or something that is no file never is.
bool TRepository::IsOwnLeftover(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isSymLink() && info.isFile() &&
           info.ownerId() == FileSystem().UserId();
}

void TRepository::SettleUnfinishedSave(const QByteArray& content,
                                       const std::optional<TSeenRecord>& seen)
{
    TFileSystem& files = FileSystem();
    const QString passing = files.UnfinishedSaveName(FileName);
    // Another user's file there is left alone; a save names it.
    if (!IsOwnLeftover(passing))
        return;
    QString error;
    const std::unique_ptr<QFile> file = files.OpenToRead(passing, error);
    if (!file)
        return;
    const QByteArray held = file->readAll();
    // A save cut off while it wrote holds no version: a half file under
    // this password, or less than a header.
    if (Superseded(held, content, seen) || Classify(held) == TContentKind::Broken) {
        files.DiscardUnfinishedSave(FileName);
        return;
    }
    // A new content that never took the name, or another program's file
    // that a save swapped out just before it was cut off.
    const QString kept = KeepAside(passing, error);
    Report(kept.isEmpty()
               ? QStringLiteral("\"%1\" holds another version of \"%2\", left by a save that was "
                                "cut off; it stays where it is (%3).")
                     .arg(passing, FileName, error)
               : QStringLiteral("A save of \"%1\" that was cut off left another version of it; "
                                "it is kept as \"%2\".")
                     .arg(FileName, kept));
}

void TRepository::TakeCompanionCopy(const QByteArray& content)
{
    TFileSystem& files = FileSystem();
    // A record an earlier run left would speak of other versions.
    RemoveSeenRecord();
    QString error;
    if (!m_stream || !files.CopyOpenFileSoon(*m_stream, CompanionName, error, m_companionOnDisk))
        return;
    files.SetReadOnly(CompanionName, true);
    m_ownsCompanion = true;
    // Until the file is first written the copy holds what the file does, and
    // a kill leaves the two alike, which the next opening tells without a
    // record: the disk and the digest are waited for only then (SettleSeen).
    m_seenUnwritten = true;
    m_openedDigest = RunSoon([content] { return DigestName(content); });
}

void TRepository::SettleSeen()
{
    if (!std::exchange(m_seenUnwritten, false))
        return;
    if (!m_companionOnDisk.get()) {
        // A copy that may not survive a crash is no guard against one.
        DeleteCompanionCopy();
        return;
    }
    const QString digest = m_openedDigest.get();
    m_seen = {digest, digest, QString()};
    WriteSeenRecord();
}

bool TRepository::SettleCompanionCopy(const QByteArray& content, bool loaded,
                                      const std::optional<TSeenRecord>& seen)
{
    TFileSystem& files = FileSystem();
    if (!IsOwnLeftover(CompanionName)) {
        if (loaded)
            TakeCompanionCopy(content);
        return loaded;
    }
    QString error;
    const std::unique_ptr<QFile> file = files.OpenToRead(CompanionName, error);
    const QByteArray copy = file ? file->readAll() : QByteArray();
    if (loaded && file && Superseded(copy, content, seen)) {
        // A leftover of a run that was cut off, holding nothing the file
        // lacks: it serves this opening and goes at its close.
        files.SetReadOnly(CompanionName, false);
        m_ownsCompanion = true;
        m_seen = {DigestName(copy), DigestName(content), QString()};
        WriteSeenRecord();
        return true;
    }
    // The file is damaged: the leftover takes its place only when it is the
    // last whole version this program saw there, and then the damaged file
    // is kept too.
    const bool last = !seen || (DigestName(copy) == seen->companion &&
                                seen->previous == seen->companion && seen->pending.isEmpty());
    if (!loaded && file && last && Classify(copy) == TContentKind::Whole)
        return RecoverFromCompanion(copy);
    const QString kept = KeepAside(CompanionName, error);
    const QString where = kept.isEmpty()
                              ? QStringLiteral("it stays as \"%1\" (%2)").arg(CompanionName, error)
                              : QStringLiteral("it is kept as \"%1\"").arg(kept);
    Report(loaded ? QStringLiteral("The companion copy an earlier run of Strova left beside \"%1\" "
                                   "holds another version than the file; %2.")
                        .arg(FileName, where)
                  : QStringLiteral("\"%1\" cannot be read, and the companion copy beside it is "
                                   "not the last version Strova saw there, so neither replaces "
                                   "the other; %2.")
                        .arg(FileName, where));
    if (loaded)
        TakeCompanionCopy(content);
    return loaded;
}

// The damaged file gives way to the copy an interrupted run left behind; the
// damaged file itself is kept beside it.
bool TRepository::RecoverFromCompanion(const QByteArray& copy)
{
    TFileSystem& files = FileSystem();
    if (!m_stream && !OpenStream())
        return false;
    const QString passing = PassingName(FileName, QStringLiteral("damaged"));
    QString error, kept;
    // Another user's file at that name is never replaced.
    const QFileInfo there(passing);
    if ((there.exists() || there.isSymLink()) && !IsOwnLeftover(passing))
        error = QStringLiteral("\"%1\" belongs to another user").arg(passing);
    else if (files.CopyOpenFile(*m_stream, passing, error))
        kept = KeepAside(passing, error);
    if (kept.isEmpty()) {
        if (IsOwnLeftover(passing))
            QFile::remove(passing);
        LastErrorText = QStringLiteral("the damaged file could not be kept: ") + error;
        return false;
    }
    if (!files.ReplaceContent(FileName, copy, m_stream, LastErrorText))
        return false;
    m_groups->Clear();
    try {
        if (const int32_t code = ReadContent(copy)) {
            LastErrorText = QStringLiteral("the file holds ") + LoadErrorText(code);
            return false;
        }
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
    RememberFile(copy);
    files.SetReadOnly(CompanionName, false);
    m_ownsCompanion = true;
    const QString digest = DigestName(copy);
    m_seen = {digest, digest, QString()};
    WriteSeenRecord();
    Report(QStringLiteral("\"%1\" could not be read; it was put back as it was when it was last "
                          "opened, from its companion copy. The damaged file is kept as \"%2\".")
               .arg(FileName, kept));
    return true;
}

bool TRepository::OpenFile(bool inspectOnly)
{
    TFileSystem& files = FileSystem();
    if (!inspectOnly)
        ExamineDrive();
    if (!QFileInfo::exists(FileName)) {
        LastErrorText = QStringLiteral("The file does not exist");
        return false;
    }
    const QString reserved = ReservedNameReason(FileName);
    m_lookOnly = inspectOnly;
    if (inspectOnly) {
        ReadOnly = true; // the groups' own marks stay as stored
    } else if (!ReadOnly && !reserved.isEmpty()) {
        Report(QStringLiteral("\"%1\" is opened read-only: %2. Save it under another name to "
                              "change it.")
                   .arg(FileName, reserved));
        SetReadOnly(true);
    } else if (!ReadOnly && files.IsReadOnly(FileName)) {
        SetReadOnly(true);
    } else if (!ReadOnly && !files.CanWriteBeside(FileName)) {
        Report(QStringLiteral("The folder of \"%1\" cannot be written, so the database is opened "
                              "read-only: saving writes the new content beside the file.")
                   .arg(FileName));
        SetReadOnly(true);
    }
    if (!OpenStream()) {
        OpenRefused = true;
        return false;
    }
    QByteArray content;
    const TReadOutcome outcome = ReadSettled(content);
    if (outcome == TReadOutcome::StillWritten) {
        // Nothing of a file on its way is shown, copied or replaced.
        m_stream.reset();
        m_groups->Clear();
        OpenRefused = true;
        LastErrorText = QStringLiteral("another program is still writing it; open it again once "
                                       "that is done");
        return false;
    }
    const bool isDatabase = m_lookOnly ? HasSignature(*m_stream)
                                       : content.startsWith(QByteArray(kSignature, kSignatureSize));
    if (!isDatabase) {
        LastErrorText = QStringLiteral("The file is not a Strova database");
        return false;
    }
    bool loaded = outcome == TReadOutcome::Loaded;
    // What was read of a file that failed to load is no base to merge from.
    RememberFile(loaded ? content : QByteArray());
    // An error raised while reading closes the file.
    if (outcome == TReadOutcome::Raised)
        m_stream.reset();
    bool raised = outcome == TReadOutcome::Raised;
    if (!ReadOnly) {
        const std::optional<TSeenRecord> seen = ReadSeenRecord();
        SettleUnfinishedSave(content, seen);
        const QString failure = LastErrorText;
        const bool settled = SettleCompanionCopy(content, loaded, seen);
        if (!loaded && settled) {
            loaded = true;
            raised = false;
        } else if (!loaded) {
            LastErrorText = failure; // why the file itself did not load
        }
    }
    // The copy reads through the handle: the file stays held throughout,
    // so no other process can change it between the load and the copy.
    if (!raised && !inspectOnly && !ReadOnly && BackupOnOpen && OnBackup)
        OnBackup(*this);
    Changed();
    return loaded;
}

bool TRepository::ChangedElsewhere() const
{
    if (!m_stream)
        return false;
    TFileSystem& files = FileSystem();
    const std::optional<TFileStamp> named = files.StampOf(FileName);
    const std::optional<TFileStamp> held = files.StampOf(*m_stream);
    return !named || !held || *named != m_stamp || *held != m_stamp;
}

bool TRepository::Save()
{
    SaveRefused = false;
    if (ReadOnly)
        return false;
    if (!m_stream) {
        if (const QString reserved = ReservedNameReason(FileName); !reserved.isEmpty()) {
            LastErrorText = reserved;
            return false;
        }
    }
    try {
        if (ChangedElsewhere()) {
            SaveRefused = true;
            LastErrorText = ChangedElsewhereText();
            return false;
        }
        const QByteArray content = SerializeDatabase(*this);
        SettleSeen();
        // The next opening after a kill in the middle of this save tells by
        // this record the versions that were this run's.
        const QString digest = m_ownsCompanion ? DigestName(content) : QString();
        if (m_ownsCompanion) {
            m_seen.pending = digest;
            WriteSeenRecord();
        }
        // Checked again at the very moment of the swap: a rename from
        // elsewhere while this was written is never written over either.
        const TFileStamp* expected = m_stream ? &m_stamp : nullptr;
        if (!FileSystem().ReplaceContent(FileName, content, m_stream, LastErrorText, expected)) {
            SaveRefused = ChangedElsewhere();
            return false;
        }
        m_seen.previous = digest;
        RememberFile(content);
        return true;
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
}

bool TRepository::MergeFromFile(const QByteArray& password, TMergeReport& report)
{
    TFileSystem& files = FileSystem();
    // A file written in place is the one held already: it is read through
    // that handle (a second lock on it would only meet our own).
    QString error;
    std::unique_ptr<QFile> held;
    const std::optional<TFileStamp> named = files.StampOf(FileName);
    const std::optional<TFileStamp> ours = m_stream ? files.StampOf(*m_stream) : std::nullopt;
    const bool sameFile =
        named && ours && named->device == ours->device && named->inode == ours->inode;
    if (!sameFile) {
        held = files.OpenExclusive(FileName, QIODevice::ReadOnly, error);
        if (!held) {
            LastErrorText = error;
            return false;
        }
    }
    QFile& source = sameFile ? *m_stream : *held;
    // A program still writing it in place is waited for.
    if (!WaitWhileWritten(source, false, QDeadlineTimer(kSettlingPatience),
                          OnWait ? OnWait : TWait(SleepFor))) {
        LastErrorText = QStringLiteral("another program is still writing it");
        return false;
    }
    if (!source.seek(0)) {
        LastErrorText = source.errorString();
        return false;
    }
    const QByteArray content = source.readAll();
    TRepository theirs(FileName, password, QByteArray());
    TRepository base(FileName, DecodeText(m_basePassword), QByteArray());
    theirs.HeaderKey = base.HeaderKey = HeaderKey;
    try {
        if (const int32_t error = theirs.ReadContent(content))
            throw TStorageError("the file holds " + LoadErrorText(error).toStdString());
        if (!m_baseContent.isEmpty() && base.ReadContent(m_baseContent) != leNone)
            throw TStorageError("the former content cannot be read again");
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
    // Without a whole former content there is nothing to tell the user's
    // changes by (a failed load is read-only): theirs is taken as it is.
    report = m_baseContent.isEmpty() ? TMergeReport{}
                                     : MergeChanges(*base.m_groups, *m_groups, *theirs.m_groups);

    // A title or password the user changed stays; otherwise theirs holds.
    if (Title == base.Title)
        Title = theirs.Title;
    const bool passwordChangedHere = m_encodedPassword != m_basePassword;
    if (!passwordChangedHere) {
        m_encodedPassword = theirs.m_encodedPassword;
        m_passwordDigest = theirs.m_passwordDigest;
    }
    Created = theirs.Created;
    theirs.m_groups->OnChange = std::move(m_groups->OnChange);
    theirs.m_groups->ReadOnly = m_groups->ReadOnly;
    m_groups = std::move(theirs.m_groups);
    if (!sameFile)
        m_stream = std::move(held);
    // The new file is the base now, under its own password.
    SettleSeen();
    RememberFile(content);
    if (m_ownsCompanion) {
        m_seen.previous = DigestName(content);
        m_seen.pending.clear();
        WriteSeenRecord();
    }
    m_basePassword = EncodeText(password);
    if (passwordChangedHere || Title != theirs.Title)
        ++report.applied;
    m_groups->NotifyChanged();
    Changed();
    if (report.ChangesFile() || passwordChangedHere || Title != theirs.Title)
        return Save();
    return true;
}

bool TRepository::SaveAs(const QString& path)
{
    TFileSystem& files = FileSystem();
    auto refuse = [&](const QString& why) {
        LastErrorText = why;
        Report(QStringLiteral("Cannot save the database as \"%1\": %2").arg(path, why));
        return false;
    };
    if (const QString reserved = ReservedNameReason(path); !reserved.isEmpty())
        return refuse(reserved);
    // The open file and its companion copy are the only good copies there are.
    if (files.SameFile(path, FileName))
        return refuse(QStringLiteral("it is the file that is open"));
    if (files.SameFile(path, CompanionName))
        return refuse(QStringLiteral("it is the companion copy of the file that is open"));
    // The old file stays held until the new one holds the database. A file
    // already there is held before it is replaced; a new one appears whole,
    // as does one in the place of a link that is not followed.
    QString error;
    std::unique_ptr<QFile> created;
    if (QFileInfo::exists(path)) {
        created = files.OpenExclusive(path, QIODevice::ReadOnly, error);
        if (!created && !QFileInfo(path).isSymLink())
            return refuse(error);
    }
    try {
        const QByteArray content = SerializeDatabase(*this);
        if (!files.ReplaceContent(path, content, created, error))
            return refuse(error);
        DeleteCompanionCopy();
        m_stream = std::move(created);
        FileName = path;
        CompanionName = CompanionNameOf(path);
        RememberFile(content);
    } catch (const TStorageError& e) {
        return refuse(QString::fromStdString(e.what()));
    }
    SetReadOnly(false);
    return true;
}

void TRepository::ReleaseFile()
{
    m_stream.reset();
}

bool TRepository::ReacquireFile()
{
    m_stream = FileSystem().OpenExclusive(FileName, QIODevice::ReadOnly, LastErrorText);
    if (m_stream)
        return true;
    // Unheld, the file could change under us: nothing is written any more.
    Report(QStringLiteral("\"%1\" could not be taken back (%2); the database is now read-only.")
               .arg(FileName, LastErrorText));
    SetReadOnly(true);
    return false;
}
