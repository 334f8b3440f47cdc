/*
 * Ties the visibility of the toolbar's actions to a checkable menu and to a settings section. Add
 * fills a map for lookup by name and a list that keeps the order, so places are to be added before
 * Read, which touches only those known by then. The menu is built from the same two containers and
 * opens from a right click on the bar or from the customize button.
 */
#include "toolbarplaces.h"

#include "settings.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

TToolbarPlaces::TToolbarPlaces(QToolBar& bar, std::function<QString()> settingsFile)
    : QObject(&bar), m_bar(bar), m_settingsFile(std::move(settingsFile))
{
    m_menu = new QMenu(tr("Customize"), &bar);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Built anew at each opening, so texts and check marks match the actions as they are now.
        m_menu->clear();
        for (const QString& name : std::as_const(m_order)) {
            QAction* place = m_places.value(name);
            QAction* toggle = m_menu->addAction(place->text());
            toggle->setCheckable(true);
            // Set before the connection below, so filling the menu changes no place.
            toggle->setChecked(place->isVisible());
            connect(toggle, &QAction::toggled, place, &QAction::setVisible);
        }
        m_menu->addSeparator();
        m_menu->addAction(tr("Reset Toolbar"), this, &TToolbarPlaces::Reset);
    });
    bar.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&bar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->exec(m_bar.mapToGlobal(at)); });
}

void TToolbarPlaces::Add(const QString& name, QAction* place)
{
    m_places.insert(name, place);
    m_order << name;
}

void TToolbarPlaces::AddCustomizeButton()
{
    auto* customize = new QToolButton(&m_bar);
    customize->setObjectName(QStringLiteral("CustomizeButton"));
    customize->setText(QStringLiteral("»"));
    customize->setToolTip(tr("Add or remove buttons"));
    customize->setMenu(m_menu);
    customize->setPopupMode(QToolButton::InstantPopup);
    m_bar.addWidget(customize);
}

void TToolbarPlaces::Read(const TSettingsFile& settings)
{
    // A missing entry reads as 1 and shows the place; a stored value other than 1 hides it.
    for (const QString& name : std::as_const(m_order))
        m_places.value(name)->setVisible(
            settings.ReadInteger(QString::fromLatin1(ini::MenuBarButtons), name, 1) == 1);
}

void TToolbarPlaces::Write(TSettingsFile& settings) const
{
    for (const QString& name : m_order)
        settings.Write(QString::fromLatin1(ini::MenuBarButtons), name,
                       m_places.value(name)->isVisible() ? 1 : 0);
}

void TToolbarPlaces::Reset()
{
    TSettingsFile settings(m_settingsFile());
    settings.EraseSection(QString::fromLatin1(ini::MenuBarButtons));
    for (QAction* place : std::as_const(m_places))
        place->setVisible(true);
}
