#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// The letter after a lone '&' in a caption, upper case; none when there is none.
inline QChar MnemonicOf(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i; // "&&" is an ampersand
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Alt+letter keys that two controls a user can reach in `window` share now:
// "X: first, second" lines. Hidden controls and pages are not counted;
// the menu bar's menus are.
inline QStringList MnemonicClashes(QWidget* window)
{
    QMap<QChar, QStringList> owners;
    auto note = [&owners](const QString& text, const QString& who) {
        const QChar letter = MnemonicOf(text);
        if (!letter.isNull())
            owners[letter] << who + " \"" + text + "\"";
    };
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        for (QAction* menu : main->menuBar()->actions())
            if (menu->isVisible())
                note(menu->text(), "menu");
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window)
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            note(button->text(), "button");
        else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            note(label->text(), "label");
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            note(box->title(), "group box");
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                note(tabs->tabText(i), "tab");
    }
    QStringList clashes;
    for (auto at = owners.cbegin(); at != owners.cend(); ++at)
        if (at.value().size() > 1)
            clashes << QString(at.key()) + ": " + at.value().join(", ");
    return clashes;
}
