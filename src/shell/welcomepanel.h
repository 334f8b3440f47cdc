#pragma once

#include <QWidget>

class QPushButton;

// What the window shows while no database is open: what Strova is for and
// the two ways to begin.
class TWelcomePanel : public QWidget
{
    Q_OBJECT

public:
    explicit TWelcomePanel(QWidget* parent = nullptr);

    QPushButton* btnNew = nullptr;
    QPushButton* btnOpen = nullptr;

signals:
    void NewRequested();
    void OpenRequested();
};
