/*
 * Keeps the SSH agent choices of items in an INI file, one section per item key. Reading gives a
 * default mark or an empty hash when the folder or file is missing; writing makes both first and
 * throws when it cannot. Each call opens the settings afresh, so only the folder path is held
 * between calls.
 */
#include "sshagentmarks.h"

#include "errors.h"
#include "filesystem.h"
#include "privatefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr char kAddOnOpen[] = "AddOnOpen";
constexpr char kConfirm[] = "Confirm";
constexpr char kLifetime[] = "LifetimeMinutes";
// A year in minutes: longer is no lifetime anyone means.
constexpr int kMaxLifetime = 24 * 60 * 365;

} // namespace

TSshAgentMarks::TSshAgentMarks(const QString& dataFolder) : m_dataFolder(dataFolder) {}

QString TSshAgentMarks::FileName() const
{
    return m_dataFolder + QStringLiteral("sshagent.ini");
}

namespace {

TSshAgentMark ReadMark(QSettings& marks, const QString& section)
{
    TSshAgentMark mark;
    marks.beginGroup(section);
    mark.addOnOpen = marks.value(kAddOnOpen, false).toBool();
    mark.confirm = marks.value(kConfirm, false).toBool();
    // A file edited by hand may hold anything: -5 reads as 0 (no limit), 600000 as 525600, and
    // text that is no number as 0.
    mark.lifetimeMinutes = qBound(0, marks.value(kLifetime, 0).toInt(), kMaxLifetime);
    marks.endGroup();
    return mark;
}

} // namespace

TSshAgentMark TSshAgentMarks::Mark(const QByteArray& key) const
{
    if (key.isEmpty() || m_dataFolder.isEmpty() || !QFileInfo(FileName()).isFile())
        return {};
    QSettings marks(FileName(), QSettings::IniFormat);
    return ReadMark(marks, QFile::decodeName(key));
}

QHash<QByteArray, TSshAgentMark> TSshAgentMarks::All() const
{
    QHash<QByteArray, TSshAgentMark> all;
    if (m_dataFolder.isEmpty() || !QFileInfo(FileName()).isFile())
        return all;
    QSettings marks(FileName(), QSettings::IniFormat);
    for (const QString& section : marks.childGroups())
        all.insert(QFile::encodeName(section), ReadMark(marks, section));
    return all;
}

void TSshAgentMarks::SetMark(const QByteArray& key, const TSshAgentMark& mark) const
{
    // An empty key would leave the group at the root, where storing a default mark would clear
    // every item's section.
    if (key.isEmpty())
        return;
    if (m_dataFolder.isEmpty())
        throw TStorageError("there is no data folder to keep them in");
    if (!MakePrivateFolder(m_dataFolder))
        throw TStorageError(QStringLiteral("Cannot make \"%1\"").arg(m_dataFolder).toStdString());
    CreatePrivateIfMissing(FileName());
    QSettings marks(FileName(), QSettings::IniFormat);
    marks.beginGroup(QFile::decodeName(key));
    if (mark == TSshAgentMark()) {
        // An empty name removes the whole section; Mark() then reads the defaults, which equal
        // what was set.
        marks.remove(QString());
    } else {
        marks.setValue(kAddOnOpen, mark.addOnOpen);
        marks.setValue(kConfirm, mark.confirm);
        marks.setValue(kLifetime, mark.lifetimeMinutes);
    }
    marks.endGroup();
    // Values may only be cached until sync(), so status() is asked after it to catch a failed
    // write.
    marks.sync();
    if (marks.status() != QSettings::NoError)
        throw TStorageError(QStringLiteral("Cannot write \"%1\"").arg(FileName()).toStdString());
}
