/*
 * Paints a push button entirely by itself while QPushButton goes on handling clicks, keys and the
 * default state. The event handlers only record the hover state or ask for a repaint; paintEvent
 * then reads the state afresh and picks one frame, the caption and the focus mark from it.
 * TextRect places the caption for both the drawing and callers, so a change there moves the dotted
 * focus mark too.
 */
#include "flatbutton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

// The colours are copied from the application palette here, so a later palette change does not
// reach them; the setters do.
TFlatButton::TFlatButton(QWidget* parent)
    : QPushButton(parent), m_color(QApplication::palette().color(QPalette::Button)),
      m_downColor(QApplication::palette().color(QPalette::Button)),
      m_borderColor(QApplication::palette().color(QPalette::Shadow)),
      m_focusRectColor(QApplication::palette().color(QPalette::Button))
{}

// Centres the caption, with the odd pixel going to the left: a 41 pixel caption in a 110 pixel
// button starts at (110 - 41 + 1) / 2 = 35, leaving 34 on the right. Only the round shape shifts
// its caption by a pixel while pressed. The width is measured on the raw text, including a
// mnemonic's "&".
QRect TFlatButton::TextRect() const
{
    const bool pressed = isEnabled() && isDown();
    const int offset = pressed && m_shape == fbsRoundRect ? 1 : 0;
    const QFontMetrics metrics(font());
    const QSize caption(metrics.horizontalAdvance(text()), metrics.height());
    return QRect((width() - caption.width() + 1) / 2 + offset,
                 (height() - caption.height() + 1) / 2 + offset, caption.width(), caption.height());
}

// Draws `width` nested outlines, each one pixel further in. The square shape takes two colours for
// a raised or sunken edge; the round one is drawn in topLeft alone. The parameter hides the
// widget's width(), hence this->width().
void TFlatButton::DrawFrame(QPainter& painter, const QColor& topLeft, const QColor& bottomRight,
                            int width) const
{
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < width; ++ring) {
        if (m_shape == fbsRect) {
            // Inside the client rectangle less a pixel at the right and bottom.
            const int left = ring, top = ring;
            // For a 110 by 26 button the first ring ends at 108 and 24, the second at 107 and 23.
            const int right = this->width() - 2 - ring, bottom = height() - 2 - ring;
            painter.setPen(topLeft);
            painter.drawLine(left, top, right, top);
            painter.drawLine(left, top, left, bottom);
            painter.setPen(bottomRight);
            painter.drawLine(left, bottom, right, bottom);
            painter.drawLine(right, top, right, bottom);
        } else {
            painter.setPen(topLeft);
            painter.setRenderHint(QPainter::Antialiasing, false);
            // An outline drawn with a one pixel pen reaches one pixel past the rectangle's size,
            // so a width of 109 covers columns 0 to 109.
            painter.drawRoundedRect(
                QRect(ring, ring, this->width() - 1 - 2 * ring, height() - 1 - 2 * ring), 4, 4);
        }
    }
}

void TFlatButton::paintEvent(QPaintEvent*)
{
    const bool disabled = !isEnabled();
    const bool pressed = !disabled && isDown();
    const bool focused = hasFocus();

    // Everything but the focus mark is composed off screen. The fill must cover the whole canvas,
    // as a new pixmap's contents are undefined.
    QPixmap canvas(size());
    QPainter painter(&canvas);
    painter.setFont(font());
    painter.fillRect(rect(), pressed ? m_downColor : m_color);

    const QPalette& system = QApplication::palette();
    // The first match wins: pressed beats disabled, then hover, focus and default. A focused round
    // button falls through to the last two cases and shows its focus by the dotted mark instead.
    if (pressed)
        DrawFrame(painter, system.color(QPalette::Dark), system.color(QPalette::Light), 1);
    else if (disabled)
        DrawFrame(painter, m_borderColor, m_borderColor, 1);
    else if (m_mouseInControl)
        DrawFrame(painter, Qt::black, m_borderColor, 1);
    else if (focused && m_shape == fbsRect)
        DrawFrame(painter, m_borderColor, m_borderColor, 2);
    else if (isDefault())
        // The default button stands out by its heavier border, so it can be
        // told from the focused one after Tab.
        DrawFrame(painter, m_borderColor, m_borderColor, 2);
    else
        DrawFrame(painter, m_borderColor, m_borderColor, 1);

    const QRect textRect = TextRect();
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (disabled) {
        painter.setPen(system.color(QPalette::Light));
        // A light copy one pixel down and right under the dark caption gives disabled text its
        // engraved look, so the light one must be drawn first.
        painter.drawText(textRect.translated(1, 1), flags, text());
        painter.setPen(system.color(QPalette::Dark));
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.drawText(textRect, flags, text());
    painter.end();

    QPainter onScreen(this);
    onScreen.drawPixmap(0, 0, canvas);
    // The focused button carries the focus mark (a square button also while
    // it is the default); drawn here, not by the style, which may draw none.
    if (focused || (isDefault() && m_shape == fbsRect)) {
        onScreen.setBrush(Qt::NoBrush);
        if (m_shape == fbsRect) {
            onScreen.setPen(m_focusRectColor);
            // Leaves three pixels free on each side, which keeps the mark clear of the two pixel
            // frame: in a width of 110 it runs from column 3 to 106.
            onScreen.drawRect(rect().adjusted(3, 3, -4, -4));
        } else {
            QPen dotted(m_focusRectColor, 1, Qt::DotLine);
            onScreen.setPen(dotted);
            onScreen.drawRect(textRect.adjusted(-2, -2, 1, 1).translated(1, 0));
        }
    }
}

void TFlatButton::enterEvent(QEnterEvent* event)
{
    m_mouseInControl = true;
    update();
    QPushButton::enterEvent(event);
}

void TFlatButton::leaveEvent(QEvent* event)
{
    m_mouseInControl = false;
    update();
    QPushButton::leaveEvent(event);
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Fast clicks act as separate clicks: the second press is a press.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers());
    // Two fast clicks arrive as press, release, double click, release; with the third handled as a
    // press, the last release completes a second click.
    mousePressEvent(&press);
}

void TFlatButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QPushButton::changeEvent(event);
}
