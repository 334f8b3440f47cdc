#include "model.h"

#include "dbfile.h"
#include "errors.h"

#include <QFile>

// Opening and saving the database file.

TRepository::~TRepository()
{
    Stream.reset();
}

bool TRepository::Open()
{
    if (!QFile::exists(FileName))
        return false;
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(ReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite))
        return false;
    Stream = std::move(file);
    if (!HasSignature(*Stream))
        return false;
    bool loaded = false;
    try {
        const int filler = ReadHeader(*this, *Stream);
        ReadBody(*this, *Stream, filler);
        loaded = LoadError == leNone;
    } catch (const TStorageError&) {
        Stream.reset();
    }
    Changed();
    return loaded;
}

bool TRepository::Save()
{
    if (ReadOnly)
        return false;
    try {
        if (!Stream || !QFile::exists(FileName)) {
            auto file = std::make_unique<QFile>(FileName);
            if (!file->open(QIODevice::ReadWrite)) {
                LastErrorText = file->errorString();
                return false;
            }
            Stream = std::move(file);
        }
        WriteDatabase(*this);
        if (!Stream->resize(Stream->pos()) || !Stream->flush()) {
            LastErrorText = Stream->errorString();
            return false;
        }
        return true;
    } catch (const TStorageError& e) {
        LastErrorText = QString::fromStdString(e.what());
        return false;
    }
}

bool TRepository::SaveAs(const QString& path)
{
    Stream.reset();
    FileName = path;
    CompanionName = CompanionNameOf(path);
    SetReadOnly(false);
    return Save();
}

void TRepository::ReleaseFile()
{
    Stream.reset();
}

bool TRepository::ReacquireFile()
{
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadWrite))
        return false;
    Stream = std::move(file);
    return true;
}
