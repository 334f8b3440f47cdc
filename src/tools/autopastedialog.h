#pragma once

#include <QDialog>
#include <QRect>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QPushButton;
class QStackedWidget;
class QTreeView;
class TAutoPasteRows;
class TGroupContainer;
class TItemObject;

// Where the chooser was last closed with OK: [APasteWindow] of the settings.
struct TAutoPastePlace
{
    bool known = false; // false: centred on the screen
    bool maximised = false;
    QRect normal;
};

// "AutoPaste": the items that can be typed, one to choose.
class TfrmAutoPaste : public QDialog
{
    Q_OBJECT

public:
    TfrmAutoPaste(const TGroupContainer& groups, const TAutoPastePlace& place,
                  QWidget* parent = nullptr);

    // The items that belong to the window titled `title` (the one to be
    // typed into) come first, the first of them chosen.
    void PutFirst(const QString& title);
    // The chosen row's item, once accepted.
    const TItemObject* ChosenItem() const;
    // The place to remember after OK.
    TAutoPastePlace Place() const;

    // Typing filters the list by the items' names.
    QLineEdit* edFind = nullptr;
    QTreeView* ListView = nullptr;
    QLabel* lblEmpty = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateOK();

    TAutoPasteRows* m_rows = nullptr;
    QSortFilterProxyModel* m_shown = nullptr;
    QStackedWidget* m_stack = nullptr;
};

// Says what went wrong while typing (as SendKeySequence reports it), in a
// box of its own titled "AutoPaste".
void ShowAutoPasteError(const QString& error);
