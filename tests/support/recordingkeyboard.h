#pragma once

#include "keyboard.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>

// A keyboard that writes down what it is asked to do instead of doing it:
// "+16" / "-16" a key down / up (with "x" when extended), "A" a typed
// character, "A*3" typed three times, "pause 20", "numlock on". It breaks,
// saying "gone", once `breaksAfter` key events are written down.
class TRecordingKeyboard : public TKeyboard
{
public:
    void Begin(std::u32string_view) override { ++begun; }
    void End() override { ++ended; }
    void SendKey(int virtualKey, bool down, bool extended) override
    {
        events << QStringLiteral("%1%2%3")
                      .arg(down ? '+' : '-')
                      .arg(virtualKey)
                      .arg(extended ? QStringLiteral("x") : QString());
    }
    bool TypeCharacter(char32_t character, int count) override
    {
        if (Keys().size() >= breaksAfter)
            return false;
        if (untypable.contains(character))
            return false;
        const QString text = QString::fromUcs4(&character, 1);
        events << (count == 1 ? text : text + '*' + QString::number(count));
        return true;
    }
    bool IsToggled(int virtualKey) override { return toggled.contains(virtualKey); }
    void SetToggled(int virtualKey, bool on) override
    {
        if (on)
            toggled.insert(virtualKey);
        else
            toggled.remove(virtualKey);
        events << QStringLiteral("toggle %1 %2").arg(virtualKey).arg(on ? "on" : "off");
    }
    QString Broken() const override
    {
        return Keys().size() >= breaksAfter ? QStringLiteral("gone") : QString();
    }
    void Settle() override { ++settled; }
    void Pause(int milliseconds) override
    {
        events << QStringLiteral("pause %1").arg(milliseconds);
    }

    // The events without the pauses.
    QStringList Keys() const
    {
        QStringList keys;
        for (const QString& event : events) {
            if (!event.startsWith(QLatin1String("pause")))
                keys << event;
        }
        return keys;
    }

    QStringList events;
    QSet<char32_t> untypable;
    QSet<int> toggled;
    // Types nothing more once this many key events are written down.
    qsizetype breaksAfter = std::numeric_limits<qsizetype>::max();
    int begun = 0;
    int ended = 0;
    int settled = 0;
};
