#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// "strova.ini": every section, key and default in one table.
namespace ini {

// Holds bare pointers, so both names must outlive the key; the string literals used below last for
// the whole run.
struct TKey
{
    const char* section;
    const char* name;
    // Its type should suit the reader used: ReadBool, ReadInteger and ReadString each convert it
    // with the matching QVariant call.
    QVariant fallback;
};

// [MainWindow]
inline const TKey State{"MainWindow", "State", 0};
inline const TKey Top{"MainWindow", "Top", 172};
inline const TKey Left{"MainWindow", "Left", 270};
inline const TKey Width{"MainWindow", "Width", 730};
inline const TKey Height{"MainWindow", "Height", 618};
inline const TKey CommonPanelVisible{"MainWindow", "CommonPanel_Visible", true};
inline const TKey CommonPanelWidth{"MainWindow", "CommonPanel_Width", 188};
inline const TKey ItemsPanelWidth{"MainWindow", "ItemsPanel_Width", 250};
// The user dragged the list's width: it is kept as it is, not widened to
// fit the names.
inline const TKey ItemsPanelChosen{"MainWindow", "ItemsPanel_Chosen", false};
inline const TKey StatusBarVisible{"MainWindow", "StatusBar_Visible", true};
inline const TKey ItemCardVisible{"MainWindow", "ItemCard_Visible", true};
inline const TKey FilesPanelVisible{"MainWindow", "FilesPanel_Visible", false};
inline const TKey FilesPanelHeight{"MainWindow", "FilesPanel_Height", 181};
inline const TKey RecordsListViewStyle{"MainWindow", "RecordsList_ViewStyle", 3};
inline const TKey SearchBoxWidth{"MainWindow", "SeachBox_Width", 208};
inline const TKey AutoPasteKey{"MainWindow", "AutoPaste_Key", QStringLiteral("Ctrl+Alt+V")};
inline const TKey TargetPath{"MainWindow", "TargetPath", QString()};
// The folder files were last attached from.
inline const TKey AddFilesFolder{"MainWindow", "AddFiles_Folder", QString()};
// The columns of the lists of all groups (see TItemListPanel::SetColumnStore).
inline const TKey AllGroupsColumns{"MainWindow", "AllGroups_Columns", QStringList()};
// What the desktop's RemoteDesktop portal gave so that it need not ask again.
inline const TKey AutoPasteRestoreToken{"MainWindow", "AutoPaste_RestoreToken", QString()};

inline const TKey APasteState{"APasteWindow", "State", 0};
inline const TKey APasteTop{"APasteWindow", "Top", 0};
inline const TKey APasteLeft{"APasteWindow", "Left", 0};
inline const TKey APasteWidth{"APasteWindow", "Width", 400};
inline const TKey APasteHeight{"APasteWindow", "Height", 300};
// [AtStartup]
inline const TKey RecentFile{"AtStartup", "RecentFile", QString()};
inline const TKey CustomFile{"AtStartup", "CustomFile", QString()};
inline const TKey OpenMode{"AtStartup", "OpenMode", 0};
// [SecSettings]
inline const TKey ClearClipboardAtExit{"SecSettings", "ClearClipboardAtExit", true};
inline const TKey ClearClipboardAtLock{"SecSettings", "ClearClipboardAtLock", true};
inline const TKey ConfirmationAtExit{"SecSettings", "ConfirmationAtExit", true};
inline const TKey ClearClipboardAfter{"SecSettings", "ClearClipboardAfter", 30};
inline const TKey LockAfterIdle{"SecSettings", "LockAfterIdle", 0};
inline const TKey LockWhenLeft{"SecSettings", "LockWhenLeft", true};
// Comma-separated; see DefaultSecretWords().
inline const TKey SecretFields{"SecSettings", "SecretFields", QString()};
// 0 follow the desktop's light or dark choice, 1 light, 2 dark.
inline const TKey ColorScheme{"SecSettings", "ColorScheme", 0};
// Delete alone deletes the selected item, as Ctrl+Del does.
inline const TKey DeleteKeyDeletes{"SecSettings", "DeleteKeyDeletes", false};
// [PasswordGen]
inline const TKey GenLength{"PasswordGen", "Length", 10};
inline const TKey GenCount{"PasswordGen", "Count", 20};
inline const TKey GenTemplate{"PasswordGen", "Template", QStringLiteral("AAA09-AAA09-AAA09")};
inline const TKey GenExclude{"PasswordGen", "Exclude", QStringLiteral("0OlI1")};
inline const TKey GenPasswordType{"PasswordGen", "PasswordType", 0};
// Beside the keys above, which keep their values: PasswordType stays 0 to 2
// and Passphrase says that passphrases are chosen instead.
inline const TKey GenSymbols{"PasswordGen", "Symbols", false};
inline const TKey GenPassphrase{"PasswordGen", "Passphrase", false};
inline const TKey GenPassphraseWords{"PasswordGen", "PassphraseWords", 6};
inline const TKey GenPassphraseSeparator{"PasswordGen", "PassphraseSeparator", QStringLiteral(" ")};
inline const TKey GenPassphraseCapitals{"PasswordGen", "PassphraseCapitals", false};
// [Backup]; the folder's default depends on the user's documents folder.
inline const TKey BackupEnabled{"Backup", "Enabled", true};
inline const TKey BackupNumber{"Backup", "Number", 30};
inline const TKey BackupFolder{"Backup", "Folder", QString()};
// [History]: what a database keeps beside itself of changed and deleted items.
inline const TKey HistoryVersions{"History", "Versions", 10};
inline const TKey HistoryVersionDays{"History", "VersionDays", 365};
inline const TKey HistoryDeletedDays{"History", "DeletedDays", 30};

// [SecretService]: other programs' passwords, kept in a group of a
// database (an empty database: the one that is open).
inline const TKey SecretServiceEnabled{"SecretService", "Enabled", false};
inline const TKey SecretServiceDatabase{"SecretService", "Database", QString()};
inline const TKey SecretServiceGroup{"SecretService", "Group", QStringLiteral("Secret Service")};
inline const TKey SecretServiceEncryptedOnly{"SecretService", "EncryptedOnly", false};
inline const TKey SecretServiceAskNothing{"SecretService", "AskNothing", false};

constexpr char MenuBarButtons[] = "MenuBarButtons";
constexpr char MRUList[] = "MRUList";
// The columns chosen for each group's list, by the group's name.
constexpr char ItemColumns[] = "ItemColumns";

} // namespace ini

// One read or write pass over the settings file, with the file's own
// conventions: integers as decimal text, booleans written 1 or 0 and read as
// true for any integer but 0, a missing key giving the default.
class TSettingsFile
{
public:
    explicit TSettingsFile(const QString& fileName);

    // Tells a stored value from a default, which the readers do not.
    bool Contains(const ini::TKey& key) const;
    bool ReadBool(const ini::TKey& key) const;
    int ReadInteger(const ini::TKey& key) const;
    QString ReadString(const ini::TKey& key) const;
    // For a default known only at run time; it takes the place of the key's own fallback, which is
    // then ignored.
    QString ReadString(const ini::TKey& key, const QString& fallback) const;
    // A bare string literal as the value would pick this overload, since a pointer converts to
    // bool ahead of QString; pass a QString for text.
    void Write(const ini::TKey& key, bool value);
    void Write(const ini::TKey& key, int value);
    void Write(const ini::TKey& key, const QString& value);

    // Free-form sections such as [MRUList] and [MenuBarButtons].
    int ReadInteger(const QString& section, const QString& name, int fallback) const;
    QString ReadString(const QString& section, const QString& name) const;
    QStringList Keys(const QString& section) const;
    // A list of texts, as Write(section, name, QStringList) wrote it.
    QStringList ReadList(const QString& section, const QString& name) const;
    void Write(const QString& section, const QString& name, const QVariant& value);
    void EraseSection(const QString& section);
    void Flush() { m_settings.sync(); }

private:
    static QString Path(const char* section, const char* name);
    // Any new method that changes m_settings must call this first, as the existing ones do.
    void Changing();
    // Mutable because Keys is const but has to enter and leave a group, which changes the
    // QSettings object.
    mutable QSettings m_settings;
    // Never reset, so it covers the whole life of the object.
    bool m_changing = false;
};
