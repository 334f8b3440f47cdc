#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// A value to read (and copy), not to edit: a line box without a frame, in
// the dialog's own colour, still reachable by the keyboard.
void ShowAsReadOnly(QLineEdit* edit);
QLineEdit* ReadOnlyField(const char* name, const QString& text, QWidget* parent);
