#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TGroupContainer;
class TGroupObject;

// The group dialog: name, image, read-only flag, the typed fields, the
// AutoPaste template and statistics. It edits a working group: the new group
// itself, or a copy of an existing one.
class TfrmGroupProp : public QDialog
{
    Q_OBJECT

public:
    TfrmGroupProp(TGroupObject& working, const TGroupContainer& groups, bool databaseReadOnly,
                  QWidget* parent = nullptr);

    // No other row of the fields list is called `name` (letter case aside).
    bool IsFieldNameUnique(const QString& name, int row) const;
    // Takes the rows, name, template and AutoPaste flag into the group. A
    // new group's fields have their values where they stand; an existing
    // group's rows say where their values were (for RemapValues).
    void StoreInto(TGroupObject& group, bool isNew) const;
    void ShowStatistics(const TGroupObject& group);

    QTabWidget* PageControl1;
    QLineEdit* edName;
    QTreeWidget* FieldsListView;
    QPushButton* bntNewField;
    QPushButton* btnEditField;
    QPushButton* btnDeleteField;
    QLabel* imgGroup;
    QPushButton* bntSelIcon;
    QCheckBox* cbReadOnly;
    QPlainTextEdit* edTemplate;
    QCheckBox* cbDisabled;
    QToolButton* btnInsertField;
    QToolButton* btnInsertKey;
    QLabel* lblStatName;
    QLabel* lblStatCreated;
    QLabel* lblStatItems;
    QPushButton* btnCancel;

    // The row that the "Delete" button and key remove, after asking.
    void btnDeleteFieldClick();

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bntSelIconClick();
    void bntNewFieldClick();
    void btnEditFieldClick();
    void cbReadOnlyClick();
    void FieldsListViewSelectItem();
    void AddRow(const QString& name, int type, int source);
    void InsertIntoTemplate(const QString& text);

    TGroupObject& m_working;
    const TGroupContainer& m_groups;
    bool m_databaseReadOnly;
    int m_openedIcon;
};

// Runs the group dialog on a new group (the group itself is edited) or on an
// existing one (a copy is, which is assigned back on OK). True on OK.
bool RunGroupDialog(TGroupObject& group, bool isNew, const TGroupContainer& groups,
                    bool databaseReadOnly, QWidget* parent);
// The group as edited in the dialog, a copy for the caller to apply; none
// after Cancel. The group itself is left as it is.
std::unique_ptr<TGroupObject> EditGroupCopy(const TGroupObject& group,
                                            const TGroupContainer& groups,
                                            bool databaseReadOnly, QWidget* parent);
