/*
 * Keeps a short list of file paths in step with numbered menu entries and with a section of the
 * settings file. Add and Read change the list and then call Rebuild, which replaces all the
 * entries; Write only stores the list. Choosing an entry hands its path to the callback and does
 * not reorder the list by itself.
 */
#include "recentfiles.h"

#include "settings.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int kMaxRecentFiles = 5;

} // namespace

TRecentFiles::TRecentFiles(QMenu& menu, QAction* anchor, std::function<void(const QString&)> open)
    : QObject(&menu), m_menu(menu), m_anchor(anchor), m_open(std::move(open))
{
}

void TRecentFiles::Add(const QString& path)
{
    // Runs from the end so that a removal shifts nothing still to be visited; index 0 is left to
    // the test below.
    for (int i = int(m_paths.size()) - 1; i > 0; --i) {
        if (m_paths[i].compare(path, Qt::CaseInsensitive) == 0)
            m_paths.removeAt(i);
    }
    if (m_paths.isEmpty() || m_paths.first().compare(path, Qt::CaseInsensitive) != 0)
        m_paths.prepend(path);
    while (m_paths.size() > kMaxRecentFiles)
        m_paths.removeLast();
    Rebuild();
}

void TRecentFiles::Read(const TSettingsFile& settings)
{
    m_paths.clear();
    const int count =
        std::min(int(settings.Keys(QString::fromLatin1(ini::MRUList)).size()), kMaxRecentFiles);
    for (int i = 0; i < count; ++i) {
        const QString path =
            settings.ReadString(QString::fromLatin1(ini::MRUList), QString::number(i));
        if (!path.isEmpty())
            m_paths << path;
    }
    Rebuild();
}

void TRecentFiles::Write(TSettingsFile& settings) const
{
    // Without this, a list that shrank from five paths to three would leave the old 3 and 4 in the
    // file.
    settings.EraseSection(QString::fromLatin1(ini::MRUList));
    for (int i = 0; i < m_paths.size(); ++i)
        settings.Write(QString::fromLatin1(ini::MRUList), QString::number(i), m_paths[i]);
}

void TRecentFiles::Rebuild()
{
    for (QAction* entry : std::as_const(m_entries))
        m_menu.removeAction(entry);
    qDeleteAll(m_entries);
    m_entries.clear();
    // Past the last action value() gives null, and insertAction then appends, so the anchor may
    // end the menu.
    QAction* before = m_menu.actions().value(m_menu.actions().indexOf(m_anchor) + 1);
    for (int i = 0; i < m_paths.size(); ++i) {
        const QString path = m_paths[i];
        auto* entry = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), this);
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] { m_open(path); });
        m_menu.insertAction(before, entry);
        m_entries << entry;
    }
}
