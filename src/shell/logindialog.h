#pragma once

#include "md5.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The login dialog: asks for the password of a protected database and checks
// it against the stored digest; three wrong answers count as a cancel.
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    TfrmLogin(const TDigest& digest, const QString& path, QWidget* parent = nullptr);

    QLabel* InfoLabel;
    QLineEdit* Edit1;
    int Attempts = 0;

    static constexpr int kMaxAttempts = 3;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDigest m_digest;
    QString m_path;
};

// The entered password, or an empty text when none was accepted. While a
// login dialog is on the screen a second request returns empty at once.
QString AskDatabasePassword(const TDigest& digest, const QString& path, QWidget* parent = nullptr);
bool IsLoginDialogShown();
