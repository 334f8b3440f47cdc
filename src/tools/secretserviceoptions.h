#pragma once

#include <QGroupBox>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TSecretServiceOptions;

// The part of the options that makes Strova the desktop's keyring: whether
// it keeps other programs' passwords, in which database and group, and how
// it guards them. It shows whether the service runs or which program holds
// it instead.
class TSecretServiceOptionsBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit TSecretServiceOptionsBox(const TSecretServiceOptions& options,
                                      QWidget* parent = nullptr);

    void Fill(TSecretServiceOptions& options) const;
    // What the service is doing now; `otherProvider` names the program that
    // holds the name instead (the button to take it over shows then).
    void ShowState(bool running, const QString& otherProvider);

    QLineEdit* edSecretDatabase = nullptr;
    QPushButton* btnSecretDatabase = nullptr;
    QLineEdit* edSecretGroup = nullptr;
    QCheckBox* cbEncryptedOnly = nullptr;
    QCheckBox* cbAskNothing = nullptr;
    QLabel* lblSecretState = nullptr;
    QPushButton* btnTakeOver = nullptr;
    QPushButton* btnAllowed = nullptr;

signals:
    void TakeOverRequested();
    void AllowedRequested();

private:
    void Browse();
};
