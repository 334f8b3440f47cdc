#pragma once

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

// "Programs always allowed": each program that reads an item without being
// asked, and Forget to ask it again.
class TfrmSecretAccessList : public QDialog
{
    Q_OBJECT

public:
    // `rows` says what each remembered answer is; `forget` drops the one at
    // a position.
    TfrmSecretAccessList(const QStringList& rows, std::function<void(int)> forget,
                         QWidget* parent = nullptr);

    QListWidget* lvAllowed = nullptr;
    QPushButton* btnForget = nullptr;

private:
    std::function<void(int)> m_forget;
};
