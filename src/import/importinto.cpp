/*
 * Turns the entries a reader handed over into groups and items of the database, in two phases.
 * Planning runs in the constructor of TImportPlan and only reads the database: an entry becomes a
 * row of named cells, rows of one kind and folder share a wish, and Place gives the row to a
 * target, an existing group or a new one. Apply then makes the backup copy, moves the planned
 * groups and items in, attaches the files and saves. A preview stops after planning, so it takes
 * the same decisions as a real import.
 */
#include "importinto.h"

#include "attachedfiles.h"
#include "backupcopy.h"
#include "daycount.h"
#include "errors.h"
#include "fieldroles.h"
#include "model.h"
#include "privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Uses the context "Import", the same one QT_TRANSLATE_NOOP marks the layout names with; a text
// with no translation comes back as it is.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Import", text);
}

// The name is the untranslated text and goes through Tr at each use, so the tables, built only
// once, still follow a language set later.
struct TLayoutField
{
    const char* name;
    bool secret;
    bool memo;
};

// The fields a kind's groups start with; the first names the item.
const QList<TLayoutField>& LayoutOf(TImportedKind kind)
{
    static const QList<TLayoutField> logins{
        {QT_TRANSLATE_NOOP("Import", "Title"), false, false},
        {QT_TRANSLATE_NOOP("Import", "User name"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Password"), true, false},
        {QT_TRANSLATE_NOOP("Import", "Address"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Notes"), false, true},
        {QT_TRANSLATE_NOOP("Import", "TOTP"), true, false}};
    static const QList<TLayoutField> cards{
        {QT_TRANSLATE_NOOP("Import", "Title"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Card number"), true, false},
        {QT_TRANSLATE_NOOP("Import", "Name on card"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Expires"), false, false},
        {QT_TRANSLATE_NOOP("Import", "CVC"), true, false},
        {QT_TRANSLATE_NOOP("Import", "PIN"), true, false},
        {QT_TRANSLATE_NOOP("Import", "Brand"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Notes"), false, true}};
    static const QList<TLayoutField> identities{
        {QT_TRANSLATE_NOOP("Import", "Title"), false, false},
        {QT_TRANSLATE_NOOP("Import", "First name"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Last name"), false, false},
        {QT_TRANSLATE_NOOP("Import", "E-mail"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Phone"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Company"), false, false},
        {QT_TRANSLATE_NOOP("Import", "Postal address"), false, true},
        {QT_TRANSLATE_NOOP("Import", "Notes"), false, true}};
    static const QList<TLayoutField> notes{{QT_TRANSLATE_NOOP("Import", "Title"), false, false},
                                           {QT_TRANSLATE_NOOP("Import", "Text"), false, true}};
    switch (kind) {
    case TImportedKind::Login:
        return logins;
    case TImportedKind::Card:
        return cards;
    case TImportedKind::Identity:
        return identities;
    case TImportedKind::Note:
        break;
    }
    return notes;
}

QString KindGroupName(TImportedKind kind)
{
    switch (kind) {
    case TImportedKind::Login:
        return Tr("Logins");
    case TImportedKind::Card:
        return Tr("Bank cards");
    case TImportedKind::Identity:
        return Tr("Identities");
    case TImportedKind::Note:
        break;
    }
    return Tr("Notes");
}

// The text cut to at most `bytes` bytes of UTF-8, at a character's boundary.
QString CutToBytes(const QString& text, qsizetype bytes)
{
    if (ToStored(text).size() <= bytes)
        return text;
    QString cut = text;
    while (!cut.isEmpty() && ToStored(cut).size() > bytes) {
        cut.chop(1);
        // When the low half of a surrogate pair has just been chopped, its high half is left at
        // the end; it goes too, or the text would end in half a character.
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}

// A name the secret words find: a secret value's field must hide it however
// the source named it.
QString SecretName(const QString& name, const QStringList& words)
{
    if (IsSecretFieldName(name, words) || words.isEmpty())
        return name;
    // The suffix is "secret" when the list has that word in any case, otherwise the list's first
    // word. A "PIN" that no word finds becomes "PIN (secret)".
    const bool hasSecret = std::any_of(words.begin(), words.end(), [](const QString& word) {
        return word.trimmed().compare(QLatin1String("Secret"), Qt::CaseInsensitive) == 0;
    });
    const QString word = hasSecret ? QStringLiteral("secret") : words.first().trimmed();
    // The 3 stands for the blank and the two brackets, so that name, word and brackets together
    // stay within kMaxNameLength.
    return CutToBytes(name, kMaxNameLength - ToStored(word).size() - 3) + QStringLiteral(" (") +
           word + QLatin1Char(')');
}

// One value of an entry, under the name of the field it goes into.
struct TCell
{
    QString name;
    QString value;
    bool memo = false;
};

// An entry as the values of its group's fields.
struct TRow
{
    const TImportedEntry* entry = nullptr;
    int wish = 0; // which group it wants, by kind and path
    QList<TCell> cells;
};

int CellIndex(const QList<TCell>& cells, const QString& name)
{
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The field names and kinds a wished group is made with.
struct TWish
{
    TImportedKind kind;
    QString name;
    QList<TCell> fields; // values unused
};

// A group that takes items: one there already, or one made here.
struct TTarget
{
    // Still leads to the group after Apply has moved `made` into the database.
    TGroupObject* group = nullptr; // the existing one, or made.get()
    std::unique_ptr<TGroupObject> made;
    // An index into m_wishes, by which a made group takes only rows of its own wish; -1 for a
    // group that was there already.
    int wish = -1; // the wish a made group was made for
    std::vector<std::unique_ptr<TItemObject>> items;
    // Runs parallel to `items`: entry i is the source of item i, which AttachFiles depends on.
    std::vector<const TImportedEntry*> entries;
    QSet<QByteArray> signatures; // of its items' values, existing and new
    bool signaturesRead = false;
    QDateTime nextKey;
};

// What an item's values are, for telling identical items.
QByteArray Signature(const TValues& values)
{
    // Values follow one another in field order, so signatures can be compared only between items
    // of one group. The key, the times and the attached files take no part.
    QByteArray signature;
    for (const TValue& value : values) {
        if (value.IsDate()) {
            const double date = value.Date();
            signature += 'D';
            signature += QByteArray(reinterpret_cast<const char*>(&date), sizeof date);
        } else {
            const QByteArrayView text = value.TextView();
            // The length keeps neighbouring values apart: "ab" and "c" give T2:abT1:c, while "a"
            // and "bc" give T1:aT2:bc.
            signature += 'T' + QByteArray::number(text.size()) + ':';
            signature += text;
        }
    }
    return signature;
}

// Case does not count, so a wished "work" meets an existing "Work" instead of getting a group
// beside it that differs only in case.
bool SameGroupName(const TGroupObject& group, const QString& name)
{
    return FromStored(group.Name).toUpper() == name.toUpper();
}

// Serves one import. Apply can run only once, since it moves the planned groups and items out, and
// it must get the repository the plan was made from, because targets point at its groups. Rows and
// targets also point into the imported data, which must outlive the plan.
class TImportPlan
{
public:
    TImportPlan(const TRepository& repository, const TImportedData& data, const TImportPlace& place)
        : m_repository(repository), m_place(place)
    {
        m_words = place.secretWords.isEmpty() ? DefaultSecretWords() : place.secretWords;
        m_report.notCarried = data.notCarried;
        // Ids and keys are given out while planning, before the new groups and items are in the
        // database, so the plan keeps its own count and its own set of used keys.
        m_nextId = repository.Groups()->NextId();
        for (const QByteArray& key : repository.Groups()->ItemKeys())
            m_keys.insert(OwnedCopy(key));
        // All rows are built before the first is placed: RowOf adds each row's field names to its
        // wish, and a group made by Place needs the fields of the wish's later rows as well.
        for (const TImportedEntry& entry : data.entries)
            m_rows.push_back(RowOf(entry));
        for (const TRow& row : m_rows)
            Place(row);
        int history = 0, withHistory = 0;
        for (const TImportedEntry& entry : data.entries) {
            history += int(entry.history.size());
            withHistory += entry.history.isEmpty() ? 0 : 1;
        }
        if (history > 0)
            m_report.notCarried << Tr("%1 former versions of %2 items: Strova keeps no history "
                                      "of an item")
                                       .arg(history)
                                       .arg(withHistory);
        for (const auto& target : m_targets) {
            // An existing group that was only searched for duplicates has a target but no items.
            if (target->items.empty())
                continue;
            m_report.groups << FromStored(target->group->Name);
            m_report.itemsAdded += int(target->items.size());
            m_report.groupsAdded += target->made ? 1 : 0;
        }
    }

    TImportReport Report() const { return m_report; }

    // Adds the plan's groups and items to the repository, attaches the files
    // and saves; takes everything back when the save fails.
    TImportReport Apply(TRepository& repository)
    {
        // When every entry was a duplicate or found no room, this is no error: no copy is made and
        // nothing is saved.
        if (m_report.itemsAdded == 0)
            return m_report;
        if (repository.ReadOnly || repository.Groups()->ReadOnly)
            return Refused(Tr("the database is read-only"));
        if (!MakeBackup(repository))
            return Refused(m_report.error);
        TGroupContainer& groups = *repository.Groups();
        // What the database held before, to take back to on a failure.
        const int groupsBefore = groups.Count();
        // Only groups that were there before need their item count kept; made groups are taken
        // back whole.
        std::vector<std::pair<TGroupObject*, int>> itemsBefore;
        std::vector<TItemObject*> added;
        for (const auto& target : m_targets) {
            if (target->items.empty())
                continue;
            if (!target->made)
                itemsBefore.emplace_back(target->group, target->group->Items.Count());
        }
        for (const auto& target : m_targets) {
            if (target->items.empty())
                continue;
            if (target->made)
                groups.Add(std::move(target->made));
            // Fills `added` target by target and item by item, the order in which AttachFiles
            // lines up the entries.
            for (auto& item : target->items)
                added.push_back(target->group->Items.Add(std::move(item)));
        }
        QList<QByteArray> attachedKeys;
        // The files go in before the save, and attachedKeys remembers whose folders to remove if
        // it fails. A file that cannot be attached does not stop the import.
        AttachFiles(repository, added, attachedKeys);
        if (!repository.Save()) {
            m_report.error =
                Tr("the database could not be saved: %1").arg(repository.LastErrorText);
            const TAttachedFiles files(m_place.filesFolder);
            for (const QByteArray& key : attachedKeys)
                files.RemoveFolder(key);
            // New items stand at the end, so deleting from there down to the old count leaves the
            // former ones: with 5 before and 8 now, indexes 7, 6 and 5 go.
            for (const auto& [group, count] : itemsBefore)
                while (group->Items.Count() > count)
                    group->Items.Delete(group->Items.Count() - 1);
            while (groups.Count() > groupsBefore)
                groups.Delete(groups.Count() - 1);
            return Refused(m_report.error);
        }
        return m_report;
    }

    // Nothing was added after all: the plan's counts go.
    TImportReport Refused(const QString& why)
    {
        // `why` may be m_report.error itself, which this assignment leaves as it is. The lines in
        // notCarried and the path of a backup copy already made stay in the report.
        m_report.error = why;
        m_report.itemsAdded = m_report.groupsAdded = m_report.filesAttached = 0;
        m_report.duplicatesSkipped = 0;
        m_report.groups.clear();
        return m_report;
    }

private:
    TRow RowOf(const TImportedEntry& entry)
    {
        TRow row;
        row.entry = &entry;
        // The row starts with an empty cell for each field of the layout, under its secret name
        // where it has one; their order becomes the field order of a made group.
        const QList<TLayoutField>& layout = LayoutOf(entry.kind);
        for (const TLayoutField& field : layout) {
            const QString name = Tr(field.name);
            row.cells << TCell{field.secret ? SecretName(name, m_words) : name, QString(),
                               field.memo};
        }
        const QString title = entry.title;
        // Drops an empty value, fills the cell of that name while it is empty, and otherwise adds
        // a cell. Two custom fields named "Code" end up as "Code" and "Code (2)".
        auto put = [&](const QString& name, const QString& value, bool secret, bool memo) {
            if (value.isEmpty())
                return;
            const QString stored = secret ? SecretName(name, m_words) : name;
            int at = CellIndex(row.cells, stored);
            if (at >= 0 && row.cells[at].value.isEmpty()) {
                row.cells[at].value = value;
                return;
            }
            // A second value of one name takes a field of its own.
            QString free = stored;
            for (int n = 2; CellIndex(row.cells, free) >= 0; ++n)
                free = stored + QStringLiteral(" (%1)").arg(n);
            row.cells << TCell{free, value, memo || value.contains(QLatin1Char('\n'))};
        };
        put(Tr("Title"), title, false, false);
        put(Tr("User name"), entry.userName, false, false);
        put(Tr("Password"), entry.password, true, false);
        for (int i = 0; i < entry.urls.size(); ++i)
            put(i == 0 ? Tr("Address") : Tr("Address %1").arg(i + 1), entry.urls[i], false, false);
        put(entry.kind == TImportedKind::Note ? Tr("Text") : Tr("Notes"), entry.notes, false, true);
        put(Tr("TOTP"), entry.totp, true, false);
        for (const TImportedField& field : entry.fields) {
            // A layout field keeps its secrecy; a secret value never goes
            // into a field that shows it.
            bool secret = field.secret;
            // A card's "PIN" counts as secret even when the source did not mark it. Its plain name
            // might otherwise miss the layout's cell, which SecretName may have renamed to "PIN
            // (secret)".
            for (const TLayoutField& known : layout)
                if (Tr(known.name).compare(field.name, Qt::CaseInsensitive) == 0 && known.secret)
                    secret = true;
            const QString name =
                field.name.trimmed().isEmpty() ? Tr("Field") : field.name.trimmed();
            put(CutToBytes(name, kMaxNameLength - 8), field.value, secret, field.multiline);
        }
        for (TCell& cell : row.cells) {
            // The cut comes before any comparison with existing items, so importing the same file
            // again compares the same shortened text and can still find the duplicate.
            if (ToStored(cell.value).size() > kMaxValueLength) {
                m_report.notCarried << Tr("'%1': '%2' is longer than %3 bytes; only its start was "
                                          "carried")
                                           .arg(title, cell.name)
                                           .arg(kMaxValueLength);
                cell.value = CutToBytes(cell.value, kMaxValueLength);
            }
        }
        const QString path = entry.groupPath.join(QStringLiteral(" / "));
        // A login in the folders Internet and Mail wants "Internet / Mail", a card there "Internet
        // / Mail (Bank cards)", and a card in no folder "Bank cards".
        QString name = path.isEmpty() ? KindGroupName(entry.kind)
                       : entry.kind == TImportedKind::Login
                           ? path
                           : QStringLiteral("%1 (%2)").arg(path, KindGroupName(entry.kind));
        // Room for " (N)" after it.
        name = CutToBytes(name, kMaxNameLength - 8);
        int wish = 0;
        // The name alone is not enough: a login in a folder "Notes" and a note in no folder both
        // want "Notes", yet need different fields.
        for (; wish < m_wishes.size(); ++wish)
            if (m_wishes[wish].kind == entry.kind && m_wishes[wish].name == name)
                break;
        if (wish == m_wishes.size())
            m_wishes.push_back(TWish{entry.kind, name, {}});
        // The wish gathers the fields of all its rows. One row that needs several lines makes the
        // field a memo for the whole group.
        for (const TCell& cell : row.cells) {
            const int at = CellIndex(m_wishes[wish].fields, cell.name);
            if (at < 0)
                m_wishes[wish].fields << TCell{cell.name, QString(), cell.memo};
            else if (cell.memo)
                m_wishes[wish].fields[at].memo = true;
        }
        row.wish = wish;
        return row;
    }

    // Whether an existing group is one of the kind and holds every value.
    bool Fits(const TGroupObject& group, const TRow& row) const
    {
        if (group.ReadOnly)
            return false;
        const TImportedKind kind = m_wishes[row.wish].kind;
        // Fields the row leaves empty are required too, so a group that merely shares the name is
        // not taken for one of this kind.
        for (const TLayoutField& field : LayoutOf(kind)) {
            const QString name =
                field.secret ? SecretName(Tr(field.name), m_words) : Tr(field.name);
            if (group.Fields.IndexOfName(name) < 0)
                return false;
        }
        // Extra fields must be there as well, since ItemFor passes over a value whose name the
        // group lacks.
        for (const TCell& cell : row.cells)
            if (!cell.value.isEmpty() && group.Fields.IndexOfName(cell.name) < 0)
                return false;
        return true;
    }

    // Keeps one target for each existing group, so that all rows placed there share its planned
    // items, signatures and key search. The pointer stays valid when m_targets grows, because the
    // vector holds unique_ptrs.
    TTarget* TargetOf(TGroupObject* group)
    {
        for (const auto& target : m_targets)
            if (target->group == group)
                return target.get();
        auto target = std::make_unique<TTarget>();
        target->group = group;
        m_targets.push_back(std::move(target));
        return m_targets.back().get();
    }

    // Follows the group's fields, not the row's cells: one value for each field, in field order,
    // left as constructed where the row has nothing. Cells without a field are skipped silently,
    // so for an existing group Fits must be asked first.
    std::unique_ptr<TItemObject> ItemFor(TTarget& target, const TRow& row) const
    {
        auto item = std::make_unique<TItemObject>(target.group, TItemObject::TLoaded{});
        const TGroupObject& group = *target.group;
        for (int i = 0; i < group.Fields.Count(); ++i) {
            TValue* value = item->Values.Add(TValue(group.Fields[i]->FieldType));
            const int at = CellIndex(row.cells, FromStored(group.Fields[i]->Name));
            if (at >= 0 && !row.cells[at].value.isEmpty()) {
                // Concerns reused groups only, as the groups made here have just string and memo
                // fields.
                if (value->IsDate())
                    value->SetAsText(row.cells[at].value);
                else
                    value->SetText(ToStored(row.cells[at].value));
            }
        }
        return item;
    }

    // Walks the names "Work", "Work (2)", "Work (3)" and so on up to the first that no group has.
    // The first fitting group with room is kept in `chosen`, but the walk goes on, since an
    // identical item in a later group of the series makes the row a duplicate. Only without a
    // choice is a new group made, under the free name.
    void Place(const TRow& row)
    {
        const TWish& wish = m_wishes[row.wish];
        const TGroupContainer& groups = *m_repository.Groups();
        TTarget* chosen = nullptr;
        std::unique_ptr<TItemObject> chosenItem;
        for (int n = 1;; ++n) {
            const QString name =
                n == 1 ? wish.name : QStringLiteral("%1 (%2)").arg(wish.name).arg(n);
            TGroupObject* existing = nullptr;
            for (const auto& group : groups)
                if (SameGroupName(*group, name))
                    existing = group.get();
            TTarget* made = nullptr;
            for (const auto& target : m_targets)
                if (target->made && SameGroupName(*target->group, name))
                    made = target.get();
            if (!existing && !made) {
                if (chosen)
                    break;
                // Made groups are not in the container before Apply, so they are counted on top of
                // it.
                if (groups.Count() + MadeCount() >= kMaxGroups) {
                    m_report.notCarried
                        << Tr("'%1': no room for another group (a database holds %2)")
                               .arg(row.entry->title)
                               .arg(kMaxGroups);
                    return;
                }
                chosen = MakeTarget(wish, row.wish, name);
                chosenItem = ItemFor(*chosen, row);
                break;
            }
            TTarget* target = nullptr;
            // A made group has the fields of its own wish, so a row of another wish that meets the
            // same name moves on to the next number: "Notes" for the logins, then "Notes (2)" for
            // the notes.
            if (existing && Fits(*existing, row))
                target = TargetOf(existing);
            else if (made && made->wish == row.wish)
                target = made;
            if (!target)
                continue;
            auto item = ItemFor(*target, row);
            const QByteArray signature = Signature(item->Values);
            if (Signatures(*target).contains(signature)) {
                ++m_report.duplicatesSkipped;
                return;
            }
            // A made group holds only the planned items so far; an existing one also has those it
            // came with. A full group is still searched for duplicates but takes nothing more.
            const int count = int(target->items.size()) + (made ? 0 : existing->Items.Count());
            if (!chosen && count < kMaxListCount) {
                chosen = target;
                chosenItem = std::move(item);
            }
        }
        TItemObject& item = *chosenItem;
        const QDateTime now = QDateTime::currentDateTime();
        item.Created =
            daycount::FromDateTime(row.entry->created.isValid() ? row.entry->created : now);
        item.Modified = row.entry->modified.isValid() ? daycount::FromDateTime(row.entry->modified)
                                                      : item.Created;
        item.Key = FreeKey(*chosen);
        // Lets a later identical entry of the same import count as a duplicate too.
        chosen->signatures.insert(Signature(item.Values));
        chosen->items.push_back(std::move(chosenItem));
        chosen->entries.push_back(row.entry);
    }

    int MadeCount() const
    {
        return int(std::count_if(m_targets.begin(), m_targets.end(),
                                 [](const auto& target) { return target->made != nullptr; }));
    }

    TTarget* MakeTarget(const TWish& wish, int wishIndex, const QString& name)
    {
        auto target = std::make_unique<TTarget>();
        target->made = std::make_unique<TGroupObject>(ToStored(name));
        // The id must be set before the group's first item, because item keys are made from it.
        target->made->Id = m_nextId++;
        target->made->Created = daycount::Today();
        for (const TCell& field : wish.fields) {
            if (target->made->Fields.Count() >= kMaxListCount)
                break;
            target->made->Fields.Add(
                std::make_unique<TField>(ToStored(field.name), field.memo ? ftMemo : ftString));
        }
        if (wish.kind == TImportedKind::Login)
            target->made->Template = ToStored(Tr("<User name>{TAB}<Password>{ENTER}"));
        target->group = target->made.get();
        target->wish = wishIndex;
        target->signaturesRead = true;
        m_targets.push_back(std::move(target));
        return m_targets.back().get();
    }

    const QSet<QByteArray>& Signatures(TTarget& target) const
    {
        // Existing items are read once, at the first comparison; after that Place adds the
        // signature of each item it plans.
        if (!target.signaturesRead) {
            for (const auto& item : target.group->Items)
                target.signatures.insert(Signature(item->Values));
            target.signaturesRead = true;
        }
        return target.signatures;
    }

    // Keys as the window gives them: none an item or a folder of files has.
    QByteArray FreeKey(TTarget& target)
    {
        if (!target.nextKey.isValid())
            target.nextKey = QDateTime::currentDateTime();
        // Looks at the keys of the whole database and those given by this plan, since planned
        // items are in no group yet.
        auto taken = [this](const QByteArray& key) { return m_keys.contains(key); };
        const QByteArray key =
            m_place.filesFolder.isEmpty()
                ? TItemObject::FreeKey(target.nextKey, *target.group, taken)
                : TAttachedFiles(m_place.filesFolder).FreeKey(target.nextKey, *target.group, taken);
        m_keys.insert(key);
        // Each group's keys go on from the second after the last one given,
        // so that each item tries about one key.
        while (TItemObject::MakeKey(target.nextKey, target.group->Id) != key)
            target.nextKey = target.nextKey.addSecs(1);
        // nextKey stands at the second whose key was given. The loop above counts on FreeKey
        // answering with the key of nextKey or of a whole number of seconds after it; with another
        // key it would not end.
        target.nextKey = target.nextKey.addSecs(1);
        return key;
    }

    bool MakeBackup(const TRepository& repository)
    {
        // Without a folder no copy is wanted, and without a held file there is nothing to copy.
        // Both count as success, so the import goes on.
        if (m_place.backupFolder.isEmpty() || !repository.HeldFile())
            return true;
        try {
            if (!MakePrivateFolder(m_place.backupFolder))
                throw TStorageError(
                    Tr("cannot make the folder \"%1\"").arg(m_place.backupFolder).toStdString());
            m_report.backupCopy =
                MakeBackupCopy(m_place.backupFolder, m_place.backupLimit, repository.Title,
                               QFile::encodeName(repository.FileName), *repository.HeldFile(),
                               QDateTime::currentDateTime());
        } catch (const std::exception& e) {
            m_report.error = Tr("no backup copy of the database could be made first: %1")
                                 .arg(QString::fromStdString(e.what()));
            return false;
        }
        return true;
    }

    void AttachFiles(const TRepository& repository, const std::vector<TItemObject*>& added,
                     QList<QByteArray>& attachedKeys)
    {
        // Lines the entries up as Apply filled `added`. A target without items has no entries
        // either, so index i means the same item in both lists.
        std::vector<const TImportedEntry*> entries;
        for (const auto& target : m_targets)
            entries.insert(entries.end(), target->entries.begin(), target->entries.end());
        const TAttachedFiles files(m_place.filesFolder, TFolderOwner::Of(repository));
        for (std::size_t i = 0; i < added.size() && i < entries.size(); ++i) {
            const TImportedEntry& entry = *entries[i];
            QSet<QString> names;
            for (const TImportedFile& file : entry.files) {
                // The first reason that applies is the one reported; an empty text means the file
                // can be attached.
                const QString why = [&]() -> QString {
                    if (m_place.filesFolder.isEmpty())
                        return Tr("there is no folder for attached files");
                    if (!TAttachedFiles::IsPlainName(file.name))
                        return Tr("its name is no file name");
                    if (names.contains(file.name))
                        return Tr("the item has another file of that name");
                    return QString();
                }();
                if (!why.isEmpty()) {
                    m_report.notCarried
                        << Tr("'%1': the attached file '%2': %3").arg(entry.title, file.name, why);
                    continue;
                }
                // A failure costs only this file: it is reported, and the loop goes on with the
                // next one.
                try {
                    files.AttachContent(added[i]->Key, file.name, file.content,
                                        repository.GetPassword());
                    // The name is taken only after success, so a second file of that name still
                    // gets its chance when the first one failed.
                    names.insert(file.name);
                    if (!attachedKeys.contains(added[i]->Key))
                        attachedKeys << added[i]->Key;
                    ++m_report.filesAttached;
                } catch (const std::exception& e) {
                    m_report.notCarried
                        << Tr("'%1': the attached file '%2': %3")
                               .arg(entry.title, file.name, QString::fromStdString(e.what()));
                }
            }
        }
    }

    const TRepository& m_repository;
    TImportPlace m_place;
    QStringList m_words;
    TImportReport m_report;
    std::vector<TRow> m_rows;
    QList<TWish> m_wishes;
    std::vector<std::unique_ptr<TTarget>> m_targets;
    QSet<QByteArray> m_keys;
    int32_t m_nextId = 1;
};

} // namespace

// The names come without a secret word added; RowOf recognises a layout's secret fields by these
// plain names and renames them itself.
QStringList ImportFieldNames(TImportedKind kind)
{
    QStringList names;
    for (const TLayoutField& field : LayoutOf(kind))
        names << Tr(field.name);
    return names;
}

TImportReport ImportInto(TRepository& repository, const TImportedData& data,
                         const TImportPlace& place)
{
    TImportPlan plan(repository, data, place);
    return plan.Apply(repository);
}

TImportReport PreviewImport(const TRepository& repository, const TImportedData& data,
                            const TImportPlace& place)
{
    // Files are attached only in Apply, so here filesAttached stays 0 and files that would be
    // refused are not named.
    return TImportPlan(repository, data, place).Report();
}

QStringList ImportReportLines(const TImportReport& report)
{
    QStringList lines;
    // An error replaces the whole report. Its text stands inside this sentence, which is why the
    // error messages begin in lower case and have no full stop.
    if (!report.error.isEmpty()) {
        lines << Tr("Nothing was imported: %1.").arg(report.error);
        return lines;
    }
    lines << Tr("%1 items added, %2 groups made, %3 duplicates skipped, %4 attached files.")
                 .arg(report.itemsAdded)
                 .arg(report.groupsAdded)
                 .arg(report.duplicatesSkipped)
                 .arg(report.filesAttached);
    if (!report.groups.isEmpty())
        lines << Tr("Groups: %1").arg(report.groups.join(QStringLiteral(", ")));
    if (!report.backupCopy.isEmpty())
        lines << Tr("A backup copy was made first: %1").arg(report.backupCopy);
    if (!report.notCarried.isEmpty()) {
        lines << Tr("Not carried:");
        for (const QString& line : report.notCarried)
            lines << QStringLiteral("  ") + line;
    }
    return lines;
}
