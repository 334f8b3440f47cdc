/*
 * Draws the cross and turns a left press and its release into a click. m_pressed ties the two
 * handlers together: a release with no left press before it changes nothing.
 */
#include "closeimage.h"

#include <QMouseEvent>
#include <QPainter>

TCloseImage::TCloseImage(QWidget* parent) : QLabel(parent)
{
    setPixmap(Picture(false));
    setFixedSize(14, 14);
    setCursor(Qt::PointingHandCursor);
}

QPixmap TCloseImage::Picture(bool pressed)
{
    QPixmap picture(12, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on the dark header strips: light, and lighter still when pressed.
    painter.setPen(QPen(pressed ? QColor(255, 200, 200) : QColor(235, 235, 235), 1.6));
    painter.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
    painter.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
    return picture;
}

void TCloseImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    setPixmap(Picture(true));
    move(pos() + QPoint(1, 1));
}

void TCloseImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    setPixmap(Picture(false));
    // Takes back exactly the shift of the press; both moves are relative, so an unmatched one
    // would leave the label a pixel off.
    move(pos() - QPoint(1, 1));
    // A release outside the label cancels the click. The signal comes last, so its receivers find
    // the label already restored.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}
