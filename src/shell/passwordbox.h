#pragma once

class QDialog;
class QLineEdit;
class QVBoxLayout;

// The masked "Password:" box and the OK and Cancel buttons that the login
// and file-password dialogs share; returns the box, named Edit1.
QLineEdit* AddPasswordPrompt(QDialog* dialog, QVBoxLayout* layout);
