#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// What the create dialog collects; an empty Title means it was cancelled.
struct TDatabaseRec
{
    QString Title;
    QString FileName;
    QString Password;
};

class TfrmCreate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCreate(const QString& documentsFolder, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QPushButton* Button1;

public slots:
    void accept() override;

private:
    void Browse();
    QString m_documentsFolder;
};

TDatabaseRec ExecuteCreateDialog(const QString& documentsFolder, QWidget* parent = nullptr);
