/*
 * Reads and writes an INI file through QSettings, addressing values as "section/name". Known keys
 * carry their own fallback, while the overloads with plain texts serve sections and names made up
 * at run time. Reads leave the file alone; each write first passes through Changing(), which has
 * to come before QSettings stores anything.
 */
#include "settings.h"

#include "filesystem.h"

TSettingsFile::TSettingsFile(const QString& fileName) : m_settings(fileName, QSettings::IniFormat)
{}

QString TSettingsFile::Path(const char* section, const char* name)
{
    return QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(name);
}

bool TSettingsFile::Contains(const ini::TKey& key) const
{
    return m_settings.contains(Path(key.section, key.name));
}

bool TSettingsFile::ReadBool(const ini::TKey& key) const
{
    // Any number but 0 is true, so "2" reads as true. A text such as "yes" is no number and gives
    // the key's fallback.
    const QVariant value = m_settings.value(Path(key.section, key.name));
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number != 0 : key.fallback.toBool();
}

int TSettingsFile::ReadInteger(const ini::TKey& key) const
{
    return ReadInteger(QString::fromLatin1(key.section), QString::fromLatin1(key.name),
                       key.fallback.toInt());
}

QString TSettingsFile::ReadString(const ini::TKey& key) const
{
    return ReadString(key, key.fallback.toString());
}

QString TSettingsFile::ReadString(const ini::TKey& key, const QString& fallback) const
{
    const QString path = Path(key.section, key.name);
    if (!m_settings.contains(path))
        return fallback;
    const QVariant value = m_settings.value(path);
    // A text with commas, written by hand without quotes, reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void TSettingsFile::Write(const ini::TKey& key, bool value)
{
    Changing();
    // Stored as 1 or 0, because ReadBool parses a number and would not understand the word "true".
    m_settings.setValue(Path(key.section, key.name), value ? 1 : 0);
}

void TSettingsFile::Write(const ini::TKey& key, int value)
{
    Changing();
    m_settings.setValue(Path(key.section, key.name), value);
}

void TSettingsFile::Write(const ini::TKey& key, const QString& value)
{
    Changing();
    m_settings.setValue(Path(key.section, key.name), value);
}

// Spaces around the number are ignored, but the rest must be a whole number: " 12 " gives 12,
// "12px" the fallback.
int TSettingsFile::ReadInteger(const QString& section, const QString& name, int fallback) const
{
    bool ok = false;
    const int number =
        m_settings.value(section + QLatin1Char('/') + name).toString().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QString TSettingsFile::ReadString(const QString& section, const QString& name) const
{
    return m_settings.value(section + QLatin1Char('/') + name).toString();
}

// A missing entry gives an empty list, and a single text without commas a list of one.
QStringList TSettingsFile::ReadList(const QString& section, const QString& name) const
{
    return m_settings.value(section + QLatin1Char('/') + name).toStringList();
}

QStringList TSettingsFile::Keys(const QString& section) const
{
    m_settings.beginGroup(section);
    const QStringList keys = m_settings.childKeys();
    // Has to match beginGroup, or later paths would be looked up inside this section.
    m_settings.endGroup();
    return keys;
}

void TSettingsFile::Write(const QString& section, const QString& name, const QVariant& value)
{
    Changing();
    m_settings.setValue(section + QLatin1Char('/') + name, value);
}

void TSettingsFile::EraseSection(const QString& section)
{
    Changing();
    m_settings.remove(section);
}

void TSettingsFile::Changing()
{
    // Written only when something changes; private from its first byte.
    if (!m_changing) {
        m_changing = true;
        // QSettings would create a missing file itself when it saves, so this has to run before
        // the first value is set. Once per object is enough.
        CreatePrivateIfMissing(m_settings.fileName());
    }
}
