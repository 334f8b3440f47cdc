#pragma once

#include <QIcon>
#include <QObject>

#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TCommandTable;

// The notification-area icon: two images (normal, locked), a hint, and the
// tray menu, whose entries are the window's commands: enabled by the
// command table's rules, shown or hidden by the lock state.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    TTrayIcon(const QString& libraryFile, TCommandTable& commands, QObject* parent = nullptr);
    ~TTrayIcon() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    void SetImage(int index);
    int Image() const { return m_image; }
    void SetHint(const QString& hint);
    QString Hint() const;
    void ShowBalloon(const QString& title, const QString& text, int milliseconds);
    // The entries shown as the menu opens.
    void UpdateMenu(bool locked, bool databaseOpen, bool hasPassword);
    // Whether the desktop has a tray to hide in and unlock from (GNOME has
    // none by default). SetAvailable answers in the desktop's place (a test
    // platform has none); none gives the desktop back its say.
    static bool Available();
    static void SetAvailable(std::optional<bool> available);
    QMenu& Menu() const { return *m_menu; }

signals:
    // A double click on the icon or a click on its balloon.
    void activated();

private:
    QMenu* m_menu;
    QAction* m_about;
    QAction* m_lock;
    QAction* m_unlock;
    QSystemTrayIcon* m_icon;
    QIcon m_images[2];
    int m_image = 0;
    bool m_enabled = false;
};
