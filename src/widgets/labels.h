/*
 * Declares the gradient fill and the labels that stand on it or act as links. The setters of
 * TCustomGradient fall into two groups: inline ones hand the member to ChangeAndRepaint, while
 * those defined in the source file also refresh the size, the shortcut or the opacity attribute.
 * TLinkLabel knows its target but does not open it; it reports a press through clicked() and
 * leaves the rest to the receiver.
 */
#pragma once

#include "changeproperty.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QPainter;

// The side named first gets the begin colour and the side named last the end colour.
enum TFillDirection
{
    fdTopToBottom,
    fdBottomToTop,
    fdLeftToRight,
    fdRightToLeft
};

// The gradient of the panels' header strips; their white captions read on
// both ends (a contrast of at least 4.5 to 1).
inline const QColor kHeaderBeginColor(40, 80, 160);
// The lighter of the two ends, so the one that limits the contrast: white on it reaches about 5 to
// 1.
inline const QColor kHeaderEndColor(70, 110, 190);

// Fills `rect` with a gradient of `colors` bands from `begin` to `end`.
void FillGradient(QPainter& painter, const QRect& rect, const QColor& begin, int colors,
                  TFillDirection direction, const QColor& end);

// A label painted on a two-colour gradient: the title strips of panels.
class TCustomGradient : public QWidget
{
    Q_OBJECT

public:
    // Places the text vertically only; the horizontal place comes from Alignment.
    enum TLayout
    {
        tlTop,
        tlCenter,
        tlBottom
    };

    // The colours are taken from the application palette at this moment and do not follow later
    // palette changes.
    explicit TCustomGradient(QWidget* parent = nullptr);

    QColor BeginColor() const { return m_beginColor; }
    void SetBeginColor(const QColor& color) { ChangeAndRepaint(this, m_beginColor, color); }
    QColor EndColor() const { return m_endColor; }
    void SetEndColor(const QColor& color) { ChangeAndRepaint(this, m_endColor, color); }
    TFillDirection Direction() const { return m_direction; }
    void SetDirection(TFillDirection direction) { ChangeAndRepaint(this, m_direction, direction); }
    int Margine() const { return m_margine; }
    void SetMargine(int margine) { ChangeAndRepaint(this, m_margine, margine); }
    TLayout Layout() const { return m_layout; }
    void SetLayout(TLayout layout) { ChangeAndRepaint(this, m_layout, layout); }
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment) { ChangeAndRepaint(this, m_alignment, alignment); }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wordWrap);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool show) { ChangeAndRepaint(this, m_showAccelChar, show); }
    QWidget* FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget* control);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int TextFlags() const;
    void AdjustSize();
    void UpdateShortcut();

    QColor m_beginColor;
    QColor m_endColor;
    TFillDirection m_direction = fdLeftToRight;
    // Pixels between the text and the side it is aligned to; centred text ignores it when painted.
    // Automatic sizing adds it once to the text width.
    int m_margine = 5;
    TLayout m_layout = tlCenter;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_transparent = false;
    bool m_autoSize = false;
    bool m_wordWrap = false;
    bool m_showAccelChar = true;
    // Becomes null when the control is destroyed, so the checks before its use also cover a
    // control that has gone.
    QPointer<QWidget> m_focusControl;
    QString m_caption;
    int m_shortcutId = 0;
};

// Adds no behaviour, only a class name and meta-object of its own.
class TGradientLabel : public TCustomGradient
{
    Q_OBJECT

public:
    using TCustomGradient::TCustomGradient;
};

// A label that looks and behaves like a hyperlink; the form opens `Link`.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    // clicked() has no argument, so the receiver reads the target here.
    QString Link;
    // Worn while the pointer is over the label. A font assigned during a hover shows at the next
    // enter.
    QFont ActiveFont;

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UseLinkInk();

    // Holds a meaningful font only while m_active is true; enterEvent fills it and leaveEvent puts
    // it back.
    QFont m_normalFont;
    bool m_active = false;
    bool m_inking = false;
};
