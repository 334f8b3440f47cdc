#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

// The program's help as every dialog reaches it: the main window installs
// the viewer, the dialogs ask for their topics.
void SetHelpViewer(std::function<bool(int topic)> viewer);

// Shows the topic; false when there is no help file or no such topic.
bool ShowHelpTopic(int topic);

// The dialog's Help button (when there is one) and F1 in the dialog show
// the topic `topic` names at that moment.
void ConnectHelp(QWidget* dialog, QAbstractButton* button, std::function<int()> topic);
