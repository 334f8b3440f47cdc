#pragma once

#include "waylandtoplevels.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class TKeyboard;
class TPortalHotKey;
class TPortalKeyboard;
class TRequestServer;
class TX11HotKey;
class TfrmAutoPaste;
class TfrmStrova;
class TItemObject;

// AutoPaste: the hot key while a database is open, the chooser, and the
// typing into the window that was in front when the key was pressed.
class TAutoPasteController : public QObject
{
    Q_OBJECT

public:
    // Types from the database open in `window`, which steps aside while
    // the chooser is up.
    explicit TAutoPasteController(TfrmStrova& window);
    ~TAutoPasteController() override;

    // Why AutoPaste cannot work in this session; empty when it can.
    QString Unavailable() const { return m_unavailable; }
    // On Wayland: no hot key of its own, and no window can be brought to
    // front; it types once the desktop has given the focus back.
    bool OnWayland() const { return m_wayland; }
    // The key; taken at once while it is active.
    QKeySequence Key() const { return m_key; }
    void SetKey(const QKeySequence& key);
    // Holds the key while a database is open; a combination another
    // program holds simply does not work.
    void Activate();
    void Deactivate();
    bool IsActive() const;
    // The key was pressed: choose, then type.
    void Run();

    // The keyboard it types with; none where AutoPaste cannot work.
    TKeyboard* Keyboard() const { return m_keyboard.get(); }
    TX11HotKey* HotKey() const { return m_hotKey.get(); }
    // The key held through the desktop's GlobalShortcuts portal on Wayland.
    TPortalHotKey* PortalHotKey() const { return m_portalHotKey; }

    // The socket `strova --autopaste` asks through.
    static constexpr char kRequestName[] = "strova-autopaste";
    // What a request through it is answered: "ok" when AutoPaste starts,
    // else "refused " and the reason.
    QByteArray Answer(const QByteArray& request);

signals:
    // Unavailable() changed (the desktop refused the typing session).
    void UnavailableChanged(const QString& why);
    // Something the user should know after AutoPaste, for the status bar.
    void Told(const QString& message);

private:
    // The window AutoPaste was asked for: it types into that one alone.
    struct TTarget
    {
        unsigned long x11 = 0;
        unsigned long x11Process = 0; // the window's id alone may come back
        std::optional<TWaylandToplevels::TWindow> wayland; // where the compositor tells
        QString title;
    };

    static QString BusyText();
    static QString FullScreenText();
    void SetUpWayland();
    void SetUpPortalHotKey();
    bool WaitUntilFocusLeaves();
    // The item the user chose to type; none when they chose none.
    const TItemObject* ChooseItem(const QString& title);
    // What the item's template types, its one-time codes as of now.
    static QString TextOf(const TItemObject& item);
    // Types the item, its text made just before the keys go (a code made
    // earlier could run out while the focus moves).
    void Type(const TItemObject& item, const TTarget& target);
    // Why typing into `target` must not happen now; empty when it may.
    QString TargetLost(const TTarget& target);
    // The chooser of the request under way comes to the front again.
    void BringChooserForward();
    // The app ids the compositor knows Strova's windows by.
    static QStringList OurAppIds();

    TfrmStrova& m_window;
    QString m_unavailable;
    QKeySequence m_key;
    bool m_active = false;
    bool m_busy = false;
    std::unique_ptr<TX11HotKey> m_hotKey;
    std::unique_ptr<TKeyboard> m_keyboard;
    TPortalKeyboard* m_portal = nullptr; // m_keyboard, when it is the portal's
    TPortalHotKey* m_portalHotKey = nullptr;
    bool m_wayland = false;
    // The compositor's list of windows, where it keeps one for us.
    std::unique_ptr<TWaylandToplevels> m_toplevels;
    QPointer<TfrmAutoPaste> m_chooser;
    TRequestServer* m_requests = nullptr;
};
