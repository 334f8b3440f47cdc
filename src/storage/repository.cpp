#include "model.h"

#include "compress.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"
#include "filesystem.h"
#include "merge.h"

#include <QBuffer>
#include <QFileInfo>

// The open database: its own data, and opening, saving and closing its file.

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
    if (!m_ownsCompanion || !QFileInfo::exists(CompanionName))
        return;
    m_ownsCompanion = false;
    try {
        FileSystem().SetReadOnly(CompanionName, false);
        QFile::remove(CompanionName);
    } catch (const TStorageError&) {
        // A companion left behind is only a copy of the database; the next
        // opening takes it over.
        return;
    }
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

bool TRepository::OpenStream()
{
    const QIODevice::OpenMode mode =
        ReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite | QIODevice::ExistingOnly;
    m_stream = m_lookOnly ? FileSystem().OpenToLook(FileName, LastErrorText)
                          : FileSystem().OpenExclusive(FileName, mode, LastErrorText);
    return m_stream != nullptr;
}

// A fresh companion copy; false when an earlier run left one behind.
bool TRepository::TakeCompanionCopy()
{
    TFileSystem& files = FileSystem();
    // Only a file can be a leftover of ours; a link there is replaced.
    // Only a file of the user's own can be a leftover of ours; a link or
    // another user's file there is replaced.
    const QFileInfo companion(CompanionName);
    if (companion.exists() && !companion.isSymLink() && companion.isFile() &&
        companion.ownerId() == files.UserId() && files.IsReadOnly(CompanionName)) {
        files.SetReadOnly(CompanionName, false);
        m_ownsCompanion = true;
        return false;
    }
    QString error;
    if (m_stream && files.CopyOpenFile(*m_stream, CompanionName, error)) {
        files.SetReadOnly(CompanionName, true);
        m_ownsCompanion = true;
    }
    return true;
}

int32_t TRepository::ReadContent(const QByteArray& content)
{
    QBuffer stream;
    stream.setData(content);
    stream.open(QIODevice::ReadOnly);
    TPasswordHeader stored;
    const int filler = ReadHeader(*this, stream, &stored);
    // Never read a body with a key the header does not know: noise from a
    // wrong key can parse as an empty database and be saved over the data.
    if (!SameDigest(stored.digest, m_passwordDigest))
        throw TStorageError("the password does not match the file's header");
    const qint64 bodySize = content.size() - stream.pos();
    const int32_t error = ReadBody(*this, stream, filler);
    HeaderDamaged = stored.damaged;
    // A damaged header is forgiven only for a body that reads as data.
    if (stored.damaged && m_groups->Count() == 0 && bodySize > filler)
        throw TStorageError("the header is damaged and the rest is no readable body");
    return error;
}

void TRepository::RememberFile(const QByteArray& content)
{
    const std::optional<TFileStamp> stamp = m_stream ? FileSystem().StampOf(*m_stream) : std::nullopt;
    m_stamp = stamp.value_or(TFileStamp{});
    m_baseContent = content;
    m_basePassword = m_encodedPassword;
}

bool TRepository::Load(bool withBackup)
{
    bool raised = false;
    int32_t error = leNone;
    try {
        if (!m_stream->seek(0))
            throw TStorageError("Stream read error: " + m_stream->errorString().toStdString());
        const QByteArray content = m_stream->readAll();
        if (m_stream->error() != QFileDevice::NoError)
            throw TStorageError("Stream read error: " + m_stream->errorString().toStdString());
        // What was read of a file that failed to load is no base to merge from.
        error = ReadContent(content);
        RememberFile(error == leNone ? content : QByteArray());
    } catch (const TStorageError& e) {
        raised = true;
        LastErrorText = QString::fromStdString(e.what());
        m_stream.reset();
    }
    const bool loaded = !raised && error == leNone;
    if (!raised && !loaded)
        LastErrorText = QStringLiteral("the file holds ") + LoadErrorText(error);

    // The copy reads through the handle: the file stays held throughout,
    // so no other process can change it between the load and the copy.
    if (!raised && withBackup && !ReadOnly && BackupOnOpen && OnBackup)
        OnBackup(*this);
    return loaded;
}

// The damaged file gives way to the copy an interrupted run left behind.
bool TRepository::RecoverFromCompanion()
{
    QFile companion(CompanionName);
    if (!companion.open(QIODevice::ReadOnly)) {
        LastErrorText = companion.errorString();
        return false;
    }
    const QByteArray content = companion.readAll();
    companion.close();
    // A leftover replaces what is there only when it reads whole with this
    // database's password: never noise, another database, or a half copy.
    bool readable = content.startsWith(QByteArray(kSignature, kSignatureSize));
    if (readable) {
        TRepository trial(FileName, GetPassword(), QByteArray());
        trial.HeaderKey = HeaderKey;
        try {
            readable = trial.ReadContent(content) == leNone;
        } catch (const TStorageError&) {
            readable = false;
        }
    }
    if (!readable) {
        LastErrorText = QStringLiteral("The companion copy is no readable copy of this database");
        return false;
    }
    if (!m_stream && !OpenStream())
        return false;
    if (!FileSystem().ReplaceContent(FileName, content, m_stream, LastErrorText))
        return false;
    m_groups->Clear();
    return Load(true);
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
    if (!HasSignature(*m_stream)) {
        LastErrorText = QStringLiteral("The file is not a Strova database");
        return false;
    }
    if (!ReadOnly)
        files.DiscardUnfinishedSave(FileName);
    const bool leftover = !ReadOnly && !TakeCompanionCopy();
    bool loaded = Load(!inspectOnly);
    if (!loaded && leftover)
        loaded = RecoverFromCompanion();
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
        // Checked again at the very moment of the swap: a rename from
        // elsewhere while this was written is never written over either.
        const TFileStamp* expected = m_stream ? &m_stamp : nullptr;
        if (!FileSystem().ReplaceContent(FileName, content, m_stream, LastErrorText, expected)) {
            SaveRefused = ChangedElsewhere();
            return false;
        }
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
    const QIODevice::OpenMode mode =
        ReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite | QIODevice::ExistingOnly;
    // A file written in place is the one held already: it is read through
    // that handle (a second lock on it would only meet our own).
    QString error;
    std::unique_ptr<QFile> held;
    const std::optional<TFileStamp> named = files.StampOf(FileName);
    const std::optional<TFileStamp> ours = m_stream ? files.StampOf(*m_stream) : std::nullopt;
    const bool sameFile =
        named && ours && named->device == ours->device && named->inode == ours->inode;
    if (!sameFile) {
        held = files.OpenExclusive(FileName, mode, error);
        if (!held) {
            LastErrorText = error;
            return false;
        }
    }
    QIODevice& source = sameFile ? static_cast<QIODevice&>(*m_stream) : *held;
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
    RememberFile(content);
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
        created = files.OpenExclusive(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, error);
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
    const QIODevice::OpenMode mode =
        ReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite | QIODevice::ExistingOnly;
    m_stream = FileSystem().OpenExclusive(FileName, mode, LastErrorText);
    if (m_stream)
        return true;
    // Unheld, the file could change under us: nothing is written any more.
    Report(QStringLiteral("\"%1\" could not be taken back (%2); the database is now read-only.")
               .arg(FileName, LastErrorText));
    SetReadOnly(true);
    return false;
}
