#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class TGroupContainer;
class TGroupObject;

// The group chooser: "Select a group" from a list with the groups' images.
class TfrmGroupSelect : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGroupSelect(const TGroupContainer& groups, QWidget* parent = nullptr);

    QListWidget* ListView1;
    QPushButton* btnOK;

    // The view styles the list's context menu offers.
    enum TStyle
    {
        vsIcons,
        vsList,
        vsReport
    };
    void SetStyle(TStyle style);
    TStyle Style() const { return m_style; }

private:
    TStyle m_style = vsReport;
};

// Lets the user choose a group in a dialog centred on the screen; none when
// cancelled. `position`, when given, receives the group's position.
TGroupObject* ChooseGroup(const TGroupContainer& groups, int* position = nullptr);
