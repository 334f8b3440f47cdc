#pragma once

#include "md5.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class TByteReader;
class TByteWriter;
class TGroupObject;

// The code with which the database reader reports a broken limit; 0 is none.
extern int32_t LoadError;

enum : int32_t
{
    leNone = 0,
    leGroupCount = 1,
    leGroupName = 2,
    leTemplate = 3,
    leFieldCount = 5,
    leItemKey = 6,
    leFieldName = 7,
    leItemCount = 8,
    leValueLength = 9,
    leValueCount = 10,
};

// What a LoadError code says, for messages: "more than 255 groups".
QString LoadErrorText(int32_t code);

// The readers' limits.
constexpr int32_t kMaxGroups = 255;
constexpr int32_t kMaxNameLength = 255;
constexpr int32_t kMaxTemplateLength = 1024;
constexpr int32_t kMaxListCount = 1024;
constexpr int32_t kMaxValueLength = 10240;

enum TFieldType : uint8_t
{
    ftString = 0,
    ftMemo = 1,
    ftDate = 2
};

// An owning list whose index errors throw, as every list of the model does.
template <class T> class TOwnedList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    T* At(int index) const;
    T* operator[](int index) const { return At(index); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    void Clear() { m_items.clear(); }
    void Reserve(int count) { m_items.reserve(static_cast<std::size_t>(count)); }

protected:
    T* Append(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    void Remove(int index);
    std::vector<std::unique_ptr<T>> m_items;
};

// A text value. The four virtual operations are what the reader, the writer
// and the editors call.
class TValue
{
public:
    virtual ~TValue() = default;
    virtual void WriteTo(TByteWriter& stream) const;
    virtual void ReadFrom(TByteReader& stream);
    virtual QString GetAsText() const;
    virtual void SetAsText(const QString& text);

    QString Text;
};

// A date value; 0 means that no date is set.
class TDateValue : public TValue
{
public:
    void WriteTo(TByteWriter& stream) const override;
    void ReadFrom(TByteReader& stream) override;
    QString GetAsText() const override;
    void SetAsText(const QString& text) override;

    double Date = 0;
};

// A value of the kind a field of the given type holds.
std::unique_ptr<TValue> CreateValue(uint8_t fieldType);

class TValues : public TOwnedList<TValue>
{
public:
    explicit TValues(TGroupObject* group) : Group(group) {}
    TValue* Add(std::unique_ptr<TValue> value) { return Append(std::move(value)); }

    TGroupObject* Group;
};

class TField
{
public:
    TField() = default;
    TField(const QString& name, uint8_t fieldType) : Name(name), FieldType(fieldType) {}

    int32_t SourceIndex = -1;
    QString Name;
    uint8_t FieldType = ftString;
};

class TFields : public TOwnedList<TField>
{
public:
    // Appends and sets the field's SourceIndex to its new position.
    TField* Add(std::unique_ptr<TField> field);
    // First field whose name equals `name` case-insensitively, or -1.
    int IndexOfName(const QString& name) const;
};

class TItemObject
{
public:
    explicit TItemObject(TGroupObject* group);
    // An item whose stamps and key the reader fills in.
    struct TLoaded
    {};
    TItemObject(TGroupObject* group, TLoaded) : Values(group), Group(group) {}
    TItemObject(TGroupObject* group, const QDateTime& moment);

    // The folder name of an item's attached files: "yymmddhhnnss." and the Id.
    static QString MakeKey(const QDateTime& moment, int32_t groupId);

    void Assign(const TItemObject& source);

    double Created = 0;
    double Modified = 0;
    int32_t Reserved = 0;
    TValues Values;
    QString Key;
    TGroupObject* Group;
    int32_t Index = 0;
};

class TItems : public TOwnedList<TItemObject>
{
public:
    explicit TItems(TGroupObject* group) : Group(group) {}
    TItemObject* Add(std::unique_ptr<TItemObject> item);
    void Delete(int index);
    // Rebuilds every item's values after the group's fields changed; each
    // field's SourceIndex names where its value was (-1: nowhere).
    void RemapValues();

    TGroupObject* Group;
};

class TGroupObject
{
public:
    explicit TGroupObject(const QString& name = QString());
    TGroupObject(const TGroupObject&) = delete;
    TGroupObject& operator=(const TGroupObject&) = delete;

    void SetName(const QString& text) { Name = text; }
    // Copies the group's own data and its field definitions, not its items.
    void Assign(const TGroupObject& other);

    int32_t Id = 0;
    QString Name;
    double Created;
    int32_t IconIndex = 0;
    TFields Fields;
    TItems Items;
    bool ReadOnly = false;
    QString Template;
    bool AutoPasteEnabled = true;
};

class TGroupContainer : public TOwnedList<TGroupObject>
{
public:
    TGroupObject* Add(std::unique_ptr<TGroupObject> group);
    void Delete(int index);
    int32_t NextId() const;
    bool IsNameUnique(const QString& name, int32_t id) const;
    TGroupObject* FindById(int32_t id) const;
    int IndexOfId(int32_t id) const;

    void SaveToStream(TByteWriter& stream) const;
    // Reads the group list of a database body. A broken limit leaves LoadError
    // set and keeps the groups read before it; data that end early throw.
    void LoadFromStream(TByteReader& stream);

    bool ReadOnly = false;
    std::function<void(TGroupContainer&)> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange(*this);
    }
};

// Upper-cases for the comparison of group and field names.
bool SameName(const QString& a, const QString& b);

class TRepository
{
public:
    TRepository(const QString& fileName, const QString& password, const QString& title);
    ~TRepository();
    TRepository(const TRepository&) = delete;
    TRepository& operator=(const TRepository&) = delete;

    // The companion safety copy's path: the file name with the extension ".~$~".
    static QString CompanionNameOf(const QString& fileName);

    // Both return false when the save that follows the change failed.
    bool SetPassword(const QString& text);
    QString GetPassword() const;
    // The password's bytes, as the cipher takes its key.
    QByteArray PasswordKey() const { return GetPassword().toUtf8(); }
    bool SetTitle(const QString& text);
    void SetReadOnly(bool flag);
    int TotalItems() const;
    qint64 FileSize() const;

    // The file lifecycle.
    bool Open();
    // Opens only to look: read-only, without the drive checks, the companion
    // copy or the backup hook; groups keep their stored read-only marks.
    bool OpenForReading();
    bool Save();
    bool SaveAs(const QString& path);
    void ReleaseFile();
    bool ReacquireFile();

    QString FileName;
    QString CompanionName;
    TDigest PasswordDigest{};
    QByteArray EncodedPassword;
    std::unique_ptr<TGroupContainer> Groups;
    double Created;
    QByteArray HeaderKey;
    bool ReadOnly = false;
    QString Title;
    std::function<void(TRepository&)> OnChange;
    std::function<void(TRepository&)> OnBackup;
    // Messages for the user (a write-protected medium, a failed Save As);
    // the repository itself never shows anything.
    std::function<void(const QString&)> OnError;
    bool BackupOnOpen = false;
    std::unique_ptr<QFile> Stream;
    // The system's text for the last failure of the lifecycle, for messages.
    QString LastErrorText;

private:
    void Changed()
    {
        if (OnChange)
            OnChange(*this);
    }
    void Report(const QString& message)
    {
        if (OnError)
            OnError(message);
    }
    bool OpenFile(bool inspectOnly);
    void ExamineDrive();
    bool TakeCompanionCopy();
    bool OpenStream();
    bool Load(bool withBackup);
    bool RecoverFromCompanion();
    void DeleteCompanionCopy();

    // This repository made the companion copy, or took over a leftover.
    bool m_ownsCompanion = false;
};
