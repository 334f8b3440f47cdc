/*
 * Holds one viewer for the whole program and routes every help request through it. Until
 * SetHelpViewer has installed one, ShowHelpTopic returns false.
 */
#include "helptopic.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>

namespace {

// A local static is built on first use, so the order of static initialisation does not matter.
std::function<bool(int)>& Viewer()
{
    static std::function<bool(int)> viewer;
    return viewer;
}

} // namespace

void SetHelpViewer(std::function<bool(int topic)> viewer)
{
    Viewer() = std::move(viewer);
}

bool ShowHelpTopic(int topic)
{
    return Viewer() ? Viewer()(topic) : false;
}

void ConnectHelp(QWidget* dialog, QAbstractButton* button, std::function<int()> topic)
{
    if (button) {
        button->setEnabled(true);
        // `topic` is called at each click, not here. With the dialog as context, the connection
        // ends with it.
        QObject::connect(button, &QAbstractButton::clicked, dialog,
                         [topic] { ShowHelpTopic(topic()); });
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    QObject::connect(f1, &QShortcut::activated, dialog, [topic] { ShowHelpTopic(topic()); });
}
