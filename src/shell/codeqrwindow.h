#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A one-time code's key URI as a QR code, for an authenticator app on a
// phone to scan. It shows the seed: opened only on request, it keeps no
// text of it and closes when the database locks or closes.
class TCodeQrWindow : public QDialog
{
    Q_OBJECT

public:
    // `uri` drawn; `title` names the item.
    TCodeQrWindow(const QString& uri, const QString& title, QWidget* parent);

    QLabel* imgCode = nullptr;
    QPushButton* btnClose = nullptr;
};
