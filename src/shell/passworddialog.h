#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TStrengthBar;

struct TPSWRecord
{
    QString OldPassword;
    QString NewPassword;
};

// The password dialog: sets a first password or changes the current one.
class TfrmPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPassword(const QString& oldPassword, QWidget* parent = nullptr);

    QLabel* lblGroupName;
    QLabel* CurrentLabel;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    TStrengthBar* Strength = nullptr;

public slots:
    void accept() override;
};

bool ExecutePasswordDialog(TPSWRecord& record, QWidget* parent = nullptr);
