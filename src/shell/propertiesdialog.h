#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TRepository;

// The database properties: title, file, dates, size, encryption, counts,
// the password button and the risk indicator.
class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    TfrmSettings(TRepository& repository, QWidget* parent = nullptr);

    // What the properties show for a size: "2048 byte (2.00Kb)".
    static QString SizeText(qint64 bytes);
    // Refreshes the password-dependent parts after a change.
    void UpdatePasswordParts();
    // Refuses an empty title, as the create dialog does.
    void accept() override;

    QLineEdit* edTitle;
    QLineEdit* edFile;
    QLineEdit* edDate;
    QLineEdit* edSize;
    QLineEdit* edEncr;
    QLineEdit* edGroups;
    QLineEdit* edItems;
    QPushButton* btnPSW;
    QLabel* imgRisk;
    QLabel* lblRisk;

signals:
    void changePasswordRequested();

private:
    TRepository& m_repository;
};
