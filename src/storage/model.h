#pragma once

#include "bytestream.h"
#include "filesystem.h"
#include "md5.h"
#include "securebuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <vector>

class QFile;
class TGroupObject;
struct TMergeReport;

// The codes with which the database reader reports a broken limit; each
// read returns its own, leNone when the limits held.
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

// What a load error code says, for messages: "more than 255 groups".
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

// The texts of the model are byte strings: exactly the bytes that were read,
// or what was typed, encoded once as UTF-8. They are decoded only where they
// are shown, compared or searched, so every stored byte is written back.
QString FromStored(const QByteArray& bytes);
QByteArray ToStored(const QString& text);
// A copy that owns its bytes; texts read from a file point into the file's
// body, which lives only as long as the groups read from it.
QByteArray OwnedCopy(const QByteArray& bytes);

// One value of an item: a text, or a date for a field of type Date, in 16
// bytes. A text read from a file is a view of the file's body (which lives as
// long as the groups read from it); any other text is a copy the value shares.
class TValue
{
public:
    TValue() = default;
    // A value of the kind a field of the given type holds.
    explicit TValue(uint8_t fieldType) : m_isDate(fieldType == ftDate) {}
    // A copy owns its bytes, also when the source's are a view.
    TValue(const TValue& other);
    TValue(TValue&& other) noexcept : m_isDate(other.m_isDate) { Steal(other); }
    // A value's own bytes may be a secret: they go as zeros.
    ~TValue()
    {
        if (m_state == kOwned)
            Release();
    }
    TValue& operator=(const TValue& other);
    TValue& operator=(TValue&& other) noexcept;

    bool IsDate() const { return m_isDate; }
    // A date value has no text and a text value no date: the other is empty.
    QByteArray Text() const;
    // The text's bytes without a QByteArray, for scans.
    QByteArrayView TextView() const
    {
        if (m_state == kOwned)
            return QByteArrayView(*m_owned);
        return m_state == kBorrowed ? QByteArrayView(m_borrowed, m_size) : QByteArrayView();
    }
    // A view (QByteArray::fromRawData) stays a view of the same bytes, which
    // must outlive the value; any other text is shared. Ignored by a date.
    void SetText(const QByteArray& text);
    double Date() const { return m_isDate ? m_date : 0; }
    // Ignored by a text value.
    void SetDate(double date)
    {
        if (m_isDate)
            m_date = date;
    }
    // A text as an int32 length and its bytes; a date as its 8 bytes.
    void WriteTo(TByteWriter& stream) const;
    // The inverse; a text longer than the limit reads nothing more and
    // gives leValueLength. Inline: a database holds hundreds of thousands.
    [[nodiscard]] int32_t ReadFrom(TByteReader& stream)
    {
        if (m_isDate) {
            m_date = stream.ReadDouble();
            return leNone;
        }
        const int32_t length = stream.ReadInt32();
        if (length > kMaxValueLength)
            return leValueLength;
        if (m_state != kEmpty)
            Release();
        if (length > 0) {
            m_borrowed = stream.ReadBytes(length);
            m_size = length;
            m_state = kBorrowed;
        }
        return leNone;
    }
    // The text decoded, or the date in the short date format with the whole
    // year (empty for no date).
    QString GetAsText() const;
    // A date parses the text; what is no date stores 0.
    void SetAsText(const QString& text);
    // Takes the source's content into this value's kind: exactly when the
    // kinds agree, else through its text.
    void TakeFrom(const TValue& source);

private:
    enum : uint8_t
    {
        kEmpty,
        kBorrowed,
        kOwned
    };
    void Release();
    void Steal(TValue& other) noexcept
    {
        m_date = other.m_date; // the whole union
        m_size = other.m_size;
        m_state = other.m_state;
        other.m_state = kEmpty;
        other.m_size = 0;
        other.m_date = 0;
    }

    union {
        const char* m_borrowed;
        QByteArray* m_owned;
        double m_date = 0;
    };
    int32_t m_size = 0; // of a borrowed text
    uint8_t m_state = kEmpty;
    bool m_isDate = false;
};
static_assert(sizeof(TValue) == 16);

// The values of one item, value i belonging to field i of the group; the
// first four live inside the item itself.
class TValues
{
public:
    TValues() = default;
    TValues(const TValues& other);
    TValues(TValues&& other) noexcept;
    TValues& operator=(TValues other) noexcept;
    ~TValues();

    int Count() const { return m_count; }
    TValue* At(int index);
    const TValue* At(int index) const;
    TValue* operator[](int index) { return At(index); }
    const TValue* operator[](int index) const { return At(index); }
    TValue* begin() { return Data(); }
    TValue* end() { return Data() + m_count; }
    const TValue* begin() const { return Data(); }
    const TValue* end() const { return Data() + m_count; }
    TValue* Add(TValue value)
    {
        if (m_count == m_capacity)
            Reserve(m_capacity * 2);
        return new (Data() + m_count++) TValue(std::move(value));
    }
    void Clear();
    void Reserve(int count);

private:
    static constexpr int kInline = 4;
    // Takes the other's values; it is left empty.
    void Take(TValues& other) noexcept;
    bool OnHeap() const { return m_capacity > kInline; }
    TValue* Data() { return OnHeap() ? m_heap : reinterpret_cast<TValue*>(m_inline); }
    const TValue* Data() const
    {
        return OnHeap() ? m_heap : reinterpret_cast<const TValue*>(m_inline);
    }

    union {
        alignas(TValue) unsigned char m_inline[kInline * sizeof(TValue)];
        TValue* m_heap; // once more than kInline were wanted
    };
    int32_t m_count = 0;
    int32_t m_capacity = kInline;
};
static_assert(sizeof(TValues) == 72);

class TField
{
public:
    TField() = default;
    TField(const QByteArray& name, uint8_t fieldType) : Name(name), FieldType(fieldType) {}

    int32_t SourceIndex = -1;
    QByteArray Name;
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
    TItemObject(TGroupObject* group, TLoaded) : Group(group) {}
    TItemObject(TGroupObject* group, const QDateTime& moment);

    // The folder name of an item's attached files: "yymmddhhnnss." and the Id.
    static QByteArray MakeKey(const QDateTime& moment, int32_t groupId);
    // The key of the first second from `moment` on that no item of `group`
    // has and `taken` (when given) does not refuse.
    static QByteArray FreeKey(const QDateTime& moment, const TGroupObject& group,
                              const std::function<bool(const QByteArray&)>& taken = {});

    void Assign(const TItemObject& source);

    // Items of their own are 16-byte aligned; those the reader places in
    // its group's item block are not (they start 8 bytes past it), so that
    // deleting one knows where its memory came from without a byte more per
    // item: its memory goes with the block.
    static void* operator new(std::size_t size);
    static void operator delete(TItemObject* item, std::destroying_delete_t);
    // Only for a constructor that throws inside `new`.
    static void operator delete(void* memory);

    double Created = 0;
    double Modified = 0;
    int32_t Reserved = 0;
    int32_t Index = 0;
    TValues Values;
    QByteArray Key;
    TGroupObject* Group;
};
// A block's items all sit 8 bytes past a 16-byte boundary.
static_assert(sizeof(TItemObject) % 16 == 0);

class TItems : public TOwnedList<TItemObject>
{
public:
    explicit TItems(TGroupObject* group) : Group(group) {}
    TItems(const TItems&) = delete;
    TItems& operator=(const TItems&) = delete;
    // The items go before the blocks that hold them.
    ~TItems() { Clear(); }
    // Takes an item made on its own (new, make_unique); one read from a file
    // (AddLoaded) belongs to its group's block and is refused with
    // TStorageError, staying where it is.
    TItemObject* Add(std::unique_ptr<TItemObject> item);
    // Appends an item for the reader to fill in, made in a block of `room`
    // items allocated at once (a database holds many thousands).
    TItemObject* AddLoaded(int room);
    // Takes back the item AddLoaded gave last, whose place the next one takes.
    void DropLastLoaded();
    // Puts `item` in the place of the item at `index`; the same rule as Add.
    void Replace(int index, std::unique_ptr<TItemObject> item);
    void Delete(int index);
    // Rebuilds every item's values after the group's fields changed; each
    // field's SourceIndex names where its value was (-1: nowhere).
    void RemapValues();

    TGroupObject* Group;

private:
    static void RefuseBlockItem(std::unique_ptr<TItemObject>& item);
    struct TFreeBlock
    {
        void operator()(std::byte* block) const;
    };
    std::vector<std::unique_ptr<std::byte, TFreeBlock>> m_blocks;
    std::byte* m_nextPlace = nullptr; // in the last block
    int m_placesLeft = 0;
};

class TGroupObject
{
public:
    explicit TGroupObject(const QByteArray& name = QByteArray());
    // A group whose data the reader fills in: no clock is read for it.
    struct TLoaded
    {};
    explicit TGroupObject(TLoaded);
    TGroupObject(const TGroupObject&) = delete;
    TGroupObject& operator=(const TGroupObject&) = delete;

    void SetName(const QByteArray& text) { Name = text; }
    // Copies the group's own data and its field definitions, not its items.
    void Assign(const TGroupObject& other);
    // A copy of the group and its items that owns its bytes and keeps every
    // stamp, key, mark and field position as they are: written, it gives
    // the same bytes as this group.
    std::unique_ptr<TGroupObject> ExactCopy() const;

    int32_t Id = 0;
    QByteArray Name;
    double Created = 0;
    int32_t IconIndex = 0;
    TFields Fields;
    TItems Items;
    bool ReadOnly = false;
    QByteArray Template;
    bool AutoPasteEnabled = true;
};

class TGroupContainer : public TOwnedList<TGroupObject>
{
public:
    TGroupObject* Add(std::unique_ptr<TGroupObject> group);
    // Puts a group back at `index` as it is (its Id and marks unchanged).
    TGroupObject* Insert(int index, std::unique_ptr<TGroupObject> group);
    // The group at `index` gives way to `group`, and goes.
    TGroupObject* Replace(int index, std::unique_ptr<TGroupObject> group);
    void Delete(int index);
    // Removes every group, and the file bodies their texts came from.
    void Clear();
    int32_t NextId() const;
    bool IsNameUnique(const QString& name, int32_t id) const;
    TGroupObject* FindById(int32_t id) const;
    // Every item's key, group by group; read from a file, a key's bytes
    // live as long as these groups.
    QList<QByteArray> ItemKeys() const;
    int IndexOfId(int32_t id) const;

    void SaveToStream(TByteWriter& stream) const;
    // Reads the group list of a database body. A broken limit gives its
    // code and keeps the groups read before it; data that end early throw.
    // Without items, the groups' items are checked as they are read but not
    // kept (a look at the groups alone); with `keep`, only the items it
    // accepts are kept (each is read whole, then tested).
    [[nodiscard]] int32_t LoadFromStream(TByteReader& stream, bool withItems = true,
                                         const std::function<bool(const TItemObject&)>& keep = {});
    // Keeps a body alive for as long as the groups whose texts point into it.
    void KeepBody(std::unique_ptr<TSecureBuffer> body) { m_bodies.push_back(std::move(body)); }

    // Tells the owner that the groups were replaced as a whole.
    void NotifyChanged() { Changed(); }

    bool ReadOnly = false;
    std::function<void(TGroupContainer&)> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange(*this);
    }
    std::vector<std::unique_ptr<TSecureBuffer>> m_bodies;
};

// Group and field names are the same when their decoded texts are equal
// upper-cased.
bool SameName(const QString& a, const QByteArray& stored);

class TRepository
{
public:
    TRepository(const QString& fileName, const QByteArray& password, const QByteArray& title);
    ~TRepository();
    TRepository(const TRepository&) = delete;
    TRepository& operator=(const TRepository&) = delete;

    // The companion safety copy's path: the file name with the extension ".~$~".
    static QString CompanionNameOf(const QString& fileName);
    // Why no database may be written under `fileName` (empty: it may): a
    // companion copy's name would make the file its own copy, deleted at
    // close, and a passing name is cleared away by saves. Such a file
    // opens read-only; saving one anew, and Save As to one, are refused.
    static QString ReservedNameReason(const QString& fileName);

    // Both return false, and leave the database as it was, when the save
    // that follows the change failed.
    bool SetPassword(const QByteArray& text);
    // The password's bytes, as the cipher and the digest take them.
    QByteArray GetPassword() const;
    bool HasPassword() const { return !m_encodedPassword.isEmpty(); }
    const TDigest& PasswordDigest() const { return m_passwordDigest; }
    // The password as it is kept in memory: encoded, never plain.
    const QByteArray& EncodedPassword() const { return m_encodedPassword; }
    // The groups; the repository owns them for its whole life (a merge
    // replaces them as a whole, saying so through OnChange of the groups).
    TGroupContainer* Groups() const { return m_groups.get(); }
    // The database file as held open, for copies read through it (the
    // backup and the portable copy); null while released. Never written
    // through: saving replaces the file whole.
    QFile* HeldFile() const { return m_stream.get(); }
    bool SetTitle(const QByteArray& text);
    void SetReadOnly(bool flag);
    int TotalItems() const;
    qint64 FileSize() const;

    // The file lifecycle.
    [[nodiscard]] bool Open();
    // Opens only to look: read-only, without the drive checks, the companion
    // copy or the backup hook, and without a lock (OpenToLook); groups keep
    // their stored read-only marks.
    [[nodiscard]] bool OpenForReading();
    // Never writes over a file that changed since it was read or written
    // (ChangedElsewhere); then the result is false and SaveRefused is set.
    [[nodiscard]] bool Save();
    [[nodiscard]] bool SaveAs(const QString& path);
    void ReleaseFile();
    // When the file cannot be taken back, the database becomes read-only
    // (the reason in LastErrorText and through OnError).
    [[nodiscard]] bool ReacquireFile();

    // Whether the name no longer reaches the file held, or the file's size
    // or times moved since it was read or last written: another program
    // replaced or wrote it (a sync tool renaming a new file over it).
    bool ChangedElsewhere() const;
    // Reads the file the name reaches now, whose password is `password`,
    // brings onto it the changes made here since the last read or write
    // (see MergeChanges), holds it instead of the former file, and writes
    // it when that brought any change. False with LastErrorText set when it
    // cannot be read; then nothing changes here or on the disk.
    [[nodiscard]] bool MergeFromFile(const QByteArray& password, TMergeReport& report);
    // The companion copy stays on the disk after this database is closed:
    // it may be the last good copy when the file was lost elsewhere. The
    // next open of the file finds it as a leftover.
    void LeaveCompanionCopy() { m_ownsCompanion = false; }
    // Open could not even open the file (held elsewhere, not followed, no
    // access); LastErrorText says why.
    bool OpenRefused = false;
    // Whether the last Save was refused because of ChangedElsewhere.
    bool SaveRefused = false;
    // The file was read, but its header block was damaged: the title and
    // creation date are stand-ins (an unprotected file only).
    bool HeaderDamaged = false;

    QString FileName;
    QString CompanionName;
    double Created;
    QByteArray HeaderKey;
    bool ReadOnly = false;
    QByteArray Title;
    std::function<void(TRepository&)> OnChange;
    std::function<void(TRepository&)> OnBackup;
    // Messages for the user (a write-protected medium, a failed Save As);
    // the repository itself never shows anything.
    std::function<void(const QString&)> OnError;
    bool BackupOnOpen = false;
    // Set before OpenForReading by a look at the groups alone: their items
    // are checked as the file is read but not kept, so the groups have none.
    bool GroupsOnly = false;
    // Set before OpenForReading by a look for some items: only the items it
    // accepts are kept (their group is whole when it is asked).
    std::function<bool(const TItemObject&)> KeepItem;
    // Waits a moment while another program writes the file in place (the
    // window keeps painting, and may offer to stop); without it the thread
    // sleeps.
    std::function<bool(std::chrono::milliseconds)> OnWait;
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
    bool OpenStream();
    void DeleteCompanionCopy();

    // What reading the held file found, once no other program wrote it.
    enum class TReadOutcome
    {
        Loaded,
        Failed,       // a limit broke
        Raised,       // a read error, or data that cannot be a database
        StillWritten, // another program kept writing it
    };
    // Reads the whole file through the handle and parses it into the
    // groups. A file being written in place is waited for, and one that
    // does not read whole is read again once it has been quiet a while.
    // `content` receives the file's bytes, except when opened only to look.
    TReadOutcome ReadSettled(QByteArray& content);

    // Parses a whole file's bytes into this repository with its password;
    // the code of a broken limit, or leNone.
    int32_t ReadContent(const QByteArray& content);
    // The same from the stream's position 0 on.
    int32_t ReadContent(QIODevice& stream);
    enum class TContentKind
    {
        Whole,
        OtherPassword, // a database whose password is another
        Broken,        // cut short, damaged, or no database
    };
    // What a file's bytes are to this database.
    TContentKind Classify(const QByteArray& content) const;

    // What the run that holds the companion copy saw at the name, beside
    // the copy: the digests of the copy's content, of the last whole
    // version at the name, and of the one a save is putting there. A kill
    // leaves it with the copy; the next opening judges what it finds by it.
    struct TSeenRecord
    {
        QString companion;
        QString previous;
        QString pending;
    };
    QString SeenRecordName() const;
    std::optional<TSeenRecord> ReadSeenRecord() const;
    void WriteSeenRecord();
    void RemoveSeenRecord() const;
    // Whether a copy left beside the file holds nothing the file's
    // `content` lacks: the same bytes, or a version older than it by `seen`.
    static bool Superseded(const QByteArray& copy, const QByteArray& content,
                           const std::optional<TSeenRecord>& seen);
    static bool IsOwnLeftover(const QString& path);
    // Renames `path` to a free "name (conflict copy N).svd" beside it; the
    // new name, or empty with `error` set.
    QString KeepAside(const QString& path, QString& error);
    // A save cut off by a kill: its passing file goes when it holds nothing
    // the file lacks, else it is kept as a conflict copy.
    void SettleUnfinishedSave(const QByteArray& content, const std::optional<TSeenRecord>& seen);
    // A companion copy left by an earlier run: taken over, put in the place
    // of a damaged file, or kept as a conflict copy; a fresh copy otherwise.
    // For a file that did not load, whether the copy took its place.
    bool SettleCompanionCopy(const QByteArray& content, bool loaded,
                             const std::optional<TSeenRecord>& seen);
    void TakeCompanionCopy(const QByteArray& content);
    // Before the file is first written over: the companion copy on the disk
    // and the record of the versions seen beside it.
    void SettleSeen();
    bool RecoverFromCompanion(const QByteArray& copy);
    // Remembers the file as now held and written: what ChangedElsewhere
    // compares with, and the base a merge takes the changes from (none
    // when `content` is empty).
    void RememberFile(const QByteArray& content);

    TDigest m_passwordDigest{};
    QByteArray m_encodedPassword;
    std::unique_ptr<TGroupContainer> m_groups;
    std::unique_ptr<QFile> m_stream;
    // Opened only to look: the file is read, never held.
    bool m_lookOnly = false;
    // This repository made the companion copy, or took over a leftover.
    bool m_ownsCompanion = false;
    TSeenRecord m_seen;
    // The companion copy taken at opening, until SettleSeen: whether it is on
    // the disk, and the digest of what it holds.
    bool m_seenUnwritten = false;
    std::future<bool> m_companionOnDisk;
    std::future<QString> m_openedDigest;
    TFileStamp m_stamp;
    QByteArray m_baseContent;
    QByteArray m_basePassword;
};
