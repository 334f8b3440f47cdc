/*
 * Paints a countdown as a shrinking arc: Show stores the figures and asks for a repaint, and
 * paintEvent draws from them later.
 */
#include "codering.h"

#include <QPainter>
#include <QPalette>

TCodeRing::TCodeRing(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TCodeRing::Show(const QString& code, int secondsLeft, int period)
{
    const bool changed = secondsLeft != m_secondsLeft || period != m_period;
    m_secondsLeft = secondsLeft;
    // Keeps the divisor in paintEvent above zero.
    m_period = period > 0 ? period : 30;
    const QString said = tr("code %1, %n seconds left", nullptr, secondsLeft).arg(code);
    if (accessibleName() != said) {
        setAccessibleName(said);
        setToolTip(said);
    }
    // A changed code alone needs no repaint: the ring does not draw it.
    if (changed)
        update();
}

void TCodeRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const qreal pen = std::max(2.0, side / 6.0);
    // Half the pen's width inwards keeps the stroke inside the widget.
    const QRectF ring = QRectF(0, 0, side, side).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor track = palette().color(QPalette::Mid);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    // The last seconds in the warning colour: too late to type the code.
    const QColor ink =
        m_secondsLeft <= 5 ? QColor(0xc0, 0x30, 0x30) : palette().color(QPalette::Highlight);
    painter.setPen(QPen(ink, pen, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise: 15 of 30 seconds give 2880, half a
    // turn from the top.
    const int span = int(360.0 * 16 * m_secondsLeft / m_period);
    painter.drawArc(ring, 90 * 16, span);
}
