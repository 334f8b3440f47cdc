#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop's light or dark choice, as the freedesktop Settings portal
// gives it (org.freedesktop.appearance color-scheme) and whenever it
// changes. Without a portal, or one that does not know the key, the choice
// reads as "no preference".
class TAppearancePortal : public QObject
{
    Q_OBJECT

public:
    enum TScheme
    {
        NoPreference = 0,
        PreferDark = 1,
        PreferLight = 2
    };

    explicit TAppearancePortal(QObject* parent = nullptr);

    // Asks the portal, waiting for its answer (a missing portal answers at once).
    void Read();
    TScheme Scheme() const { return m_scheme; }

signals:
    void SchemeChanged(TAppearancePortal::TScheme scheme);

private slots:
    void SettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    void Take(const QVariant& value);

    TScheme m_scheme = NoPreference;
};
