#include "model.h"

#include "dbfile.h"
#include "errors.h"
#include "filesystem.h"

#include <QFileInfo>

// Opening, saving and closing the database file.

TRepository::~TRepository()
{
    Stream.reset();
    Groups.reset();
    if (m_inspectOnly || !QFileInfo::exists(CompanionName))
        return;
    try {
        FileSystem().SetReadOnly(CompanionName, false);
        QFile::remove(CompanionName);
    } catch (const TStorageError&) {
        // Without a file layer there is nothing this run could have copied.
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
        return false;
    }
    QString error;
    if (files.CopyFile(FileName, CompanionName, error))
        files.SetReadOnly(CompanionName, true);
    return true;
}

bool TRepository::Load(bool withBackup)
{
    bool raised = false;
    try {
        const int filler = ReadHeader(*this, *Stream);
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
    if (!Stream && !OpenStream())
        return false;
    auto replaced = FileSystem().ReplaceContent(FileName, content, LastErrorText);
    if (!replaced)
        return false;
    Stream = std::move(replaced);
    Groups->Clear();
    LoadError = leNone;
    return Load(true);
}

bool TRepository::OpenFile(bool inspectOnly)
{
    m_inspectOnly = inspectOnly;
    TFileSystem& files = FileSystem();
    if (!inspectOnly)
        ExamineDrive();
    if (!QFileInfo::exists(FileName)) {
        LastErrorText = QStringLiteral("The file does not exist");
        return false;
    }
    if (inspectOnly)
        ReadOnly = true; // the groups' own marks stay as stored
    else if (!ReadOnly)
        SetReadOnly(files.IsReadOnly(FileName));
    if (!OpenStream())
        return false;
    if (!HasSignature(*Stream)) {
        LastErrorText = QStringLiteral("The file is not a Strova database");
        return false;
    }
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
        TFileSystem& files = FileSystem();
        // Hold the file before replacing it, so that no other process has it.
        if (!Stream && QFileInfo::exists(FileName) && !OpenStream())
            return false;
        auto saved = files.ReplaceContent(FileName, SerializeDatabase(*this), LastErrorText);
        if (!saved)
            return false;
        // The old handle, and its lock, go only now that the new one is held.
        Stream = std::move(saved);
        return true;
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
}

bool TRepository::SaveAs(const QString& path)
{
    TFileSystem& files = FileSystem();
    Stream.reset();
    QString error;
    auto created = files.OpenExclusive(path, QIODevice::ReadWrite, error);
    if (!created) {
        LastErrorText = error;
        Report(error);
        OpenStream();
        return false;
    }
    FileName = path;
    CompanionName = CompanionNameOf(path);
    Stream = std::move(created);
    SetReadOnly(false);
    return Save();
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
