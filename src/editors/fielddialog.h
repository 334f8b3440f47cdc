#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;

// The field dialog: one field's name and type.
class TfrmFieldProp : public QDialog
{
    Q_OBJECT

public:
    // `isUnique` tells whether a name is free among the group's other rows.
    TfrmFieldProp(std::function<bool(const QString&)> isUnique, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QComboBox* cbTypes;

public slots:
    void accept() override;

private:
    std::function<bool(const QString&)> m_isUnique;
};

// Asks for a field's name and type; true on OK with both updated.
bool RunFieldDialog(QString& name, int& type, std::function<bool(const QString&)> isUnique,
                    QWidget* parent);
