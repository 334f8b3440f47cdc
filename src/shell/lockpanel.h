#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// What the window shows while the database is locked and there is no tray
// to unlock it from: the database's title and a password box, nothing of
// its content.
class TLockPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TLockPanel(QWidget* parent = nullptr);

    // Ready for the password of the database titled `title`.
    void Prepare(const QString& title);
    // The password was refused: says so and asks again.
    void Refuse();

    QLabel* lblTitle = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lblRefused = nullptr;
    QPushButton* btnUnlock = nullptr;
    QPushButton* btnCloseDatabase = nullptr;

signals:
    void UnlockRequested(const QString& password);
    void CloseRequested();

private:
    void RequestUnlock();
};
