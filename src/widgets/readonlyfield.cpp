/*
 * Gives a line edit the look of plain text: read-only, frameless and filled with the window
 * colour, on an existing box or a new one.
 */
#include "readonlyfield.h"

#include <QLineEdit>

void ShowAsReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    edit->setFrame(false);
    QPalette flat = edit->palette();
    flat.setColor(QPalette::Base, flat.color(QPalette::Window));
    edit->setPalette(flat);
}

QLineEdit* ReadOnlyField(const char* name, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    ShowAsReadOnly(edit);
    return edit;
}
