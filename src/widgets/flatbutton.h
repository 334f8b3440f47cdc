/*
 * Declares a push button whose look is four colours and a shape. Each setter goes through
 * ChangeAndRepaint, so setting the value already held costs no repaint, and a new one shows at the
 * next paint event. The click, keyboard and default-button behaviour stays that of QPushButton.
 */
#pragma once

#include "changeproperty.h"

#include <QColor>
#include <QPushButton>

// The shape decides more than the corners: it also selects the kind of focus mark and whether the
// caption moves while pressed.
enum TFlatButtonShape
{
    fbsRect,
    fbsRoundRect
};

// An owner-drawn flat push button: the buttons of the message dialog.
class TFlatButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TFlatButton(QWidget* parent = nullptr);

    QColor Color() const { return m_color; }
    void SetColor(const QColor& color) { ChangeAndRepaint(this, m_color, color); }
    QColor DownColor() const { return m_downColor; }
    void SetDownColor(const QColor& color) { ChangeAndRepaint(this, m_downColor, color); }
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& color) { ChangeAndRepaint(this, m_borderColor, color); }
    QColor FocusRectColor() const { return m_focusRectColor; }
    void SetFocusRectColor(const QColor& color) { ChangeAndRepaint(this, m_focusRectColor, color); }
    TFlatButtonShape Shape() const { return m_shape; }
    void SetShape(TFlatButtonShape shape) { ChangeAndRepaint(this, m_shape, shape); }
    // True between the enter and leave events; it selects the hover frame, which the pressed and
    // disabled frames override.
    bool MouseInControl() const { return m_mouseInControl; }

    // The caption's rectangle as the button draws it in its current state.
    QRect TextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawFrame(QPainter& painter, const QColor& topLeft, const QColor& bottomRight,
                   int width) const;

    QColor m_color;
    QColor m_downColor;
    QColor m_borderColor;
    QColor m_focusRectColor;
    TFlatButtonShape m_shape = fbsRect;
    bool m_mouseInControl = false;
};
