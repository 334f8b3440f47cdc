#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the password of an attached file stored under another password.
class TfrmFilePassword : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFilePassword(QWidget* parent = nullptr);
    QLineEdit* Edit1;
};

struct TFilePasswordAnswer
{
    bool accepted = false;
    QString password;
};

TFilePasswordAnswer AskFilePassword(QWidget* parent = nullptr);
