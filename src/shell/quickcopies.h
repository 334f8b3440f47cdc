#pragma once

#include "otpsettings.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class QWidget;
class TItemObject;

// One-key copies of the item in view: its first secret value (Ctrl+Shift+C),
// its user name (Ctrl+B), its first web address (Ctrl+U), and opening that
// address (Ctrl+Shift+U); the current code of its one-time code field
// (Ctrl+T), never the seed, and the QR code of its seed (Ctrl+Shift+T).
// What is copied is cleared after the clipboard time.
class TQuickCopies : public QObject
{
    Q_OBJECT

public:
    // `item` gives the item in view, or none.
    TQuickCopies(std::function<TItemObject*()> item, QObject* parent);

    void SetSecretWords(const QStringList& words) { m_secretWords = words; }
    // The keys work while the focus is in `widget` (or a child of it).
    void ListenIn(QWidget* widget);
    // Adds the entries to `menu`; as it opens they take the fields' names
    // ("Copy Password") and are enabled where the item has such a value.
    void AddTo(QMenu* menu);

    QAction* CopySecret = nullptr;
    QAction* CopyLogin = nullptr;
    QAction* CopyAddress = nullptr;
    QAction* OpenAddress = nullptr;
    QAction* CopyCode = nullptr;
    QAction* ShowCodeQr = nullptr;

signals:
    // A value went to the clipboard: the name of its field.
    void Copied(const QString& fieldName);
    // The one-time code field holds nothing codes can be made from: why.
    void Refused(const QString& reason);
    // The key URI of the item's one-time code is to be shown as a QR code.
    void QrCodeAsked(const QString& uri, const QString& itemName);

private:
    // The item's value at the position the pick gives; none without one.
    void Copy(int (*pick)(const struct TQuickValues&));
    // The position and settings of the item's one-time code; none (after
    // a beep, or saying why) when it has none that makes codes.
    std::optional<std::pair<int, TOtpSettings>> CodeSettings();
    void CopyCurrentCode();
    void AskQrCode();
    void Update();

    std::function<TItemObject*()> m_item;
    QStringList m_secretWords;
};
