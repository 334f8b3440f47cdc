#pragma once

#include <QLabel>

// The small close picture in a panel header: pressing swaps in the pressed
// picture and moves it one pixel right and down; releasing puts both back
// and then reports the click.
class TCloseImage : public QLabel
{
    Q_OBJECT

public:
    explicit TCloseImage(QWidget* parent = nullptr);
    bool IsPressed() const { return m_pressed; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QPixmap Picture(bool pressed);
    bool m_pressed = false;
};
