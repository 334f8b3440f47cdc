#pragma once

#include <QIcon>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The notification-area icon: two images (normal, locked), a hint, and the
// tray menu whose entries follow the lock state.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TTrayIcon(const QString& libraryFile, QObject* parent = nullptr);
    ~TTrayIcon() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    void SetImage(int index);
    int Image() const { return m_image; }
    void SetHint(const QString& hint);
    QString Hint() const;
    void ShowBalloon(const QString& title, const QString& text, int milliseconds);
    // Visibility and enabling as the menu opens.
    void UpdateMenu(bool locked, bool databaseOpen, bool hasPassword);
    static bool Available();

    QMenu* pmTrayIcon;
    QAction* pmiAbout;
    QAction* pmiPasswordgenerator;
    QAction* pmiReliablydeletefile;
    QAction* pmiClearclipboard;
    QAction* pmiOptions;
    QAction* pmiRestore;
    QAction* pmiLock;
    QAction* pmiUnlock;
    QAction* Exit1;

signals:
    // A double click on the icon or a click on its balloon.
    void activated();

private:
    QSystemTrayIcon* m_icon;
    QIcon m_images[2];
    int m_image = 0;
    bool m_enabled = false;
};
