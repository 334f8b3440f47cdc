#include "model.h"

#include "compress.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"
#include "filesystem.h"

#include <QFileInfo>

// The open database: its own data, and opening, saving and closing its file.

TRepository::TRepository(const QString& fileName, const QByteArray& password,
                         const QByteArray& title)
    : FileName(fileName), CompanionName(CompanionNameOf(fileName)), Created(daycount::Today()),
      HeaderKey(DefaultHeaderKey()), Title(title.isEmpty() ? QByteArray("New database") : title)
{
    // Groups do not exist yet, so this stores the password without saving.
    SetPassword(password);
    Groups = std::make_unique<TGroupContainer>();
    LoadError = 0;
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

bool TRepository::SetPassword(const QByteArray& text)
{
    if (ReadOnly)
        return false;
    const QByteArray formerPassword = EncodedPassword;
    const TDigest formerDigest = PasswordDigest;
    EncodedPassword = EncodeText(text);
    PasswordDigest = DigestOfText(text);
    if (Groups && !Save()) {
        // The file keeps the old password, and so does the database.
        EncodedPassword = formerPassword;
        PasswordDigest = formerDigest;
        return false;
    }
    Changed();
    return true;
}

QByteArray TRepository::GetPassword() const
{
    return DecodeText(EncodedPassword);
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
    Groups->ReadOnly = flag;
    ReadOnly = flag;
    Changed();
}

int TRepository::TotalItems() const
{
    int total = 0;
    for (const auto& group : *Groups)
        total += group->Items.Count();
    return total;
}

qint64 TRepository::FileSize() const
{
    return Stream ? Stream->size() : 0;
}

// ---- the file lifecycle -------------------------------------------------------

TRepository::~TRepository()
{
    Stream.reset();
    Groups.reset();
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
        const QString probe = CompanionName + QLatin1Char('~');
        if (!files.CreateEmptyFile(probe)) {
            Report(QStringLiteral("Drive %1 is write protected!\r\"%2\" is set to 'ReadOnly'")
                       .arg(files.DriveName(FileName), FileName));
            SetReadOnly(true);
        }
        if (QFileInfo::exists(probe))
            QFile::remove(probe);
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
    Stream = FileSystem().OpenExclusive(FileName, mode, LastErrorText);
    return Stream != nullptr;
}

// A fresh companion copy; false when an earlier run left one behind.
bool TRepository::TakeCompanionCopy()
{
    TFileSystem& files = FileSystem();
    if (QFileInfo::exists(CompanionName) && files.IsReadOnly(CompanionName)) {
        files.SetReadOnly(CompanionName, false);
        m_ownsCompanion = true;
        return false;
    }
    QString error;
    if (files.CopyFile(FileName, CompanionName, error)) {
        files.SetReadOnly(CompanionName, true);
        m_ownsCompanion = true;
    }
    return true;
}

bool TRepository::Load(bool withBackup)
{
    bool raised = false;
    try {
        TPasswordHeader stored;
        const int filler = ReadHeader(*this, *Stream, &stored);
        // Never read a body with a key the header does not know: noise from a
        // wrong key can parse as an empty database and be saved over the data.
        if (!SameDigest(stored.digest, PasswordDigest))
            throw TStorageError("the password does not match the file's header");
        ReadBody(*this, *Stream, filler);
    } catch (const TStorageError& e) {
        raised = true;
        LastErrorText = QString::fromStdString(e.what());
        Stream.reset();
    }
    const bool loaded = !raised && LoadError == leNone;
    if (!raised && !loaded)
        LastErrorText = QStringLiteral("the file holds ") + LoadErrorText(LoadError);

    if (!raised && withBackup && !ReadOnly && BackupOnOpen) {
        Stream.reset();
        try {
            if (OnBackup)
                OnBackup(*this);
        } catch (...) {
            OpenStream();
            throw;
        }
        OpenStream();
    }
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
    // A leftover that is no database never replaces what is there.
    if (!content.startsWith(QByteArray(kSignature, kSignatureSize))) {
        LastErrorText = QStringLiteral("The companion copy is not a Strova database");
        return false;
    }
    if (!Stream && !OpenStream())
        return false;
    if (!FileSystem().ReplaceContent(FileName, content, Stream, LastErrorText))
        return false;
    Groups->Clear();
    LoadError = leNone;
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
    if (inspectOnly) {
        ReadOnly = true; // the groups' own marks stay as stored
    } else if (!ReadOnly && files.IsReadOnly(FileName)) {
        SetReadOnly(true);
    } else if (!ReadOnly && !files.CanWriteBeside(FileName)) {
        Report(QStringLiteral("The folder of \"%1\" cannot be written, so the database is opened "
                              "read-only: saving writes the new content beside the file.")
                   .arg(FileName));
        SetReadOnly(true);
    }
    if (!OpenStream())
        return false;
    if (!HasSignature(*Stream)) {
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

bool TRepository::Save()
{
    if (ReadOnly)
        return false;
    try {
        return FileSystem().ReplaceContent(FileName, SerializeDatabase(*this), Stream,
                                           LastErrorText);
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
}

bool TRepository::SaveAs(const QString& path)
{
    TFileSystem& files = FileSystem();
    auto refuse = [&](const QString& why) {
        LastErrorText = why;
        Report(QStringLiteral("Cannot save the database as \"%1\": %2").arg(path, why));
        return false;
    };
    // The open file and its companion copy are the only good copies there are.
    if (files.SameFile(path, FileName))
        return refuse(QStringLiteral("it is the file that is open"));
    if (files.SameFile(path, CompanionName))
        return refuse(QStringLiteral("it is the companion copy of the file that is open"));
    // The old file stays held until the new one holds the database.
    const bool existed = QFileInfo::exists(path);
    QString error;
    auto created = files.OpenExclusive(path, QIODevice::ReadWrite, error);
    if (!created)
        return refuse(error);
    if (!files.ReplaceContent(path, SerializeDatabase(*this), created, error)) {
        created.reset();
        if (!existed)
            QFile::remove(path); // only the empty file we made
        return refuse(error);
    }
    DeleteCompanionCopy();
    Stream = std::move(created);
    FileName = path;
    CompanionName = CompanionNameOf(path);
    SetReadOnly(false);
    return true;
}

void TRepository::ReleaseFile()
{
    Stream.reset();
}

bool TRepository::ReacquireFile()
{
    Stream = FileSystem().OpenExclusive(FileName, QIODevice::ReadWrite | QIODevice::ExistingOnly,
                                        LastErrorText);
    return Stream != nullptr;
}
