#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class TSettingsFile;

// The toolbar's places, each known by its component name: the user hides
// and shows them from the bar's own "Customize" drop-down, and the choice
// is kept in the settings.
class TToolbarPlaces : public QObject
{
    Q_OBJECT

public:
    // The choice is kept in the settings file `settingsFile` names.
    TToolbarPlaces(QToolBar& bar, std::function<QString()> settingsFile);

    // `place` is the bar's action for a button or a box; hiding it hides
    // only what the bar shows.
    void Add(const QString& name, QAction* place);
    // The drop-down button at the end of the bar.
    void AddCustomizeButton();
    QStringList Names() const { return m_order; }
    QAction* Place(const QString& name) const { return m_places.value(name); }
    void Read(const TSettingsFile& settings);
    void Write(TSettingsFile& settings) const;
    // Every place shown again, and the stored choice forgotten.
    void Reset();

private:
    QToolBar& m_bar;
    QMap<QString, QAction*> m_places;
    QStringList m_order;
    std::function<QString()> m_settingsFile;
    QMenu* m_menu = nullptr;
};
