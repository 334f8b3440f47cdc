#pragma once

#include "dialogdriver.h"
#include "modalscript.h"
#include "msgdialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

// Answers for TModalScript steps.

// Notes the text of the next message of the program's own dialog and closes
// it with `answer`.
inline TModalScript::TAction Note(QString& text, const QString& answer = QStringLiteral("OK"))
{
    return [&text, answer](QWidget* dialog) {
        text = static_cast<TfRgnDialog*>(dialog)->Message->text();
        Press(dialog, answer);
    };
}

// Closes the next standard message box with `answer`, noting its text.
inline TModalScript::TAction Answer(QString& text, QMessageBox::StandardButton answer)
{
    return [&text, answer](QWidget* dialog) {
        auto* box = static_cast<QMessageBox*>(dialog);
        text = box->text();
        box->button(answer)->click();
    };
}

// Picks `path` in the next file dialog, as typed into its name box
// (selectFile leaves a focused box alone), and agrees to replace it.
inline TModalScript::TAction Pick(const QString& path)
{
    return [path](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}
