#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TStrengthBar;

// What the create dialog collects; an empty Title means it was cancelled.
struct TDatabaseRec
{
    QString Title;
    QString FileName;
    QString Password;
};

// Makes the file the dialog describes; false (after saying why) keeps the
// dialog open with what was typed.
using TCreateFile = std::function<bool(const TDatabaseRec&)>;

class TfrmCreate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCreate(const QString& documentsFolder, QWidget* parent = nullptr,
                        TCreateFile create = {});
    TDatabaseRec Record() const;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    TStrengthBar* Strength = nullptr;
    QLineEdit* Edit4;
    QPushButton* Button1;

public slots:
    void accept() override;

private:
    void Browse();
    QString m_documentsFolder;
    TCreateFile m_create;
};

TDatabaseRec ExecuteCreateDialog(const QString& documentsFolder, QWidget* parent = nullptr,
                                 TCreateFile create = {});
