#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// Setting up a one-time code: the seed or key URI a site hands out, pasted
// or read from a picture of its QR code. The first code shows, so that the
// user can check it against the site; OK only takes what makes codes.
class TfrmOneTimeCode : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmOneTimeCode(const QString& value, QWidget* parent = nullptr);

    // What the field is to hold: the seed or URI, trimmed.
    QString Value() const;

    QLineEdit* edSecret = nullptr;
    QToolButton* btnShowSecret = nullptr;
    QPushButton* btnReadImage = nullptr;
    QLabel* lblCode = nullptr;
    QPushButton* btnOK = nullptr;

public slots:
    void accept() override;

private:
    void ReadImage();
    // The code for the text now, or why there is none.
    void Check();

    QTimer* m_ticker;
};

// Sets up a one-time code from `value`; the new value, or none after Cancel.
std::optional<QString> SetUpOneTimeCode(const QString& value, QWidget* parent);
