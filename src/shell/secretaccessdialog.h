#pragma once

#include <QDialog>

class QPushButton;

// "<program> wants the password of '<label>'": the question asked the
// first time another program reads an item's secret.
class TfrmSecretAccess : public QDialog
{
    Q_OBJECT

public:
    enum class TAnswer
    {
        Deny,
        Once,
        Always
    };

    // `program` names the program; `details` says where it runs from and
    // how it was started.
    TfrmSecretAccess(const QString& program, const QString& details, const QString& label,
                     QWidget* parent = nullptr);

    TAnswer Answer() const { return m_answer; }

    QPushButton* btnAllowOnce = nullptr;
    QPushButton* btnAllowAlways = nullptr;
    QPushButton* btnDeny = nullptr;

private:
    TAnswer m_answer = TAnswer::Deny;
};
