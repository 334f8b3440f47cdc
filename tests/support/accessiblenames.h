#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// What a screen reader would announce as nothing: the controls of `window`
// a user can reach (focusable ones, buttons, line edits and lists) whose
// accessible name is empty, as "class objectName" lines. Hidden controls
// and pages are not counted.
inline QStringList UnnamedControls(QWidget* window)
{
    QStringList unnamed;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) && widget != window)
            continue;
        if (widget->window() != window)
            continue;
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget);
        const bool focusable = widget->focusPolicy() & Qt::TabFocus;
        if (!control && !focusable && widget != window)
            continue;
        // The inner edit of a spin box or a combo box speaks for its owner,
        // a list's header gives the list's column names, a tab bar's tabs
        // are named by their captions, and a widget that hands its focus on
        // is spoken for by the one it hands it to.
        QWidget* owner = widget->parentWidget();
        const bool box =
            qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget);
        if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner) ||
            qobject_cast<QTabBar*>(widget) || qobject_cast<QHeaderView*>(widget) ||
            (widget->focusProxy() && !box))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2 (%3)")
                           .arg(QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName(),
                                widget == window ? QStringLiteral("the window")
                                                 : widget->parentWidget()->objectName());
    }
    return unnamed;
}
