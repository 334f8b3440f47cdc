#pragma once

#include <QWidget>

// The time a one-time code has left, as a ring that empties towards the
// next code; screen readers read it as "code 123 456, 14 seconds left".
class TCodeRing : public QWidget
{
    Q_OBJECT

public:
    explicit TCodeRing(QWidget* parent = nullptr);

    // `code` as shown ("123 456"), its seconds left of `period`.
    void Show(const QString& code, int secondsLeft, int period);
    int SecondsLeft() const { return m_secondsLeft; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_secondsLeft = 0;
    int m_period = 30;
};
