#pragma once

#include <QWidget>

// The property setters of the program's controls store a value only when it
// differs, and then repaint.
template <class T> void ChangeAndRepaint(QWidget* control, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    control->update();
}
