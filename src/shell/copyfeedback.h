#pragma once

#include <QObject>
#include <QString>

class QTimer;

// What the status bar says about a copy: what was copied (a field's name,
// never its value), a countdown to the clipboard's clearing, and that it
// was cleared. A later copy takes the place of the one before.
class TCopyFeedback : public QObject
{
    Q_OBJECT

public:
    explicit TCopyFeedback(QObject* parent = nullptr);

    // `what` was put on the clipboard: a field's name ("Password").
    void Copied(const QString& what);
    // Nothing more is said of the last copy (the database locks).
    void Stop();

signals:
    // The text for the status bar; `lasting` false: it may go after a while.
    void Say(const QString& text, bool lasting);

private:
    void Tick();

    QTimer* m_ticker;
    QString m_what;
    bool m_counting = false;
};
