/*
 * Paints captions on a gradient and gives a plain label the behaviour of a hyperlink. In the
 * gradient label the setters store a value, then refresh what depends on it: the grabbed shortcut,
 * the automatic size, the picture. Measuring and painting share TextFlags, so the size worked out
 * fits the text drawn. The link label turns mouse, keyboard and assistive presses into the one
 * signal clicked(), and keeps its colour readable by setting its palette again whenever that
 * changes.
 */
#include "labels.h"

#include "contrast.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QShortcutEvent>

#include <cmath>

namespace {

// Halves move away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. FillGradient divides by count -
// 1, which is at least 1, so the -1 for a zero divisor does not arise there.
int MulDiv(int a, int b, int c)
{
    // Rounded half away from zero, as the layout rules expect.
    return c == 0 ? -1 : int(std::llround(double(a) * b / c));
}

} // namespace

void FillGradient(QPainter& painter, const QRect& rect, const QColor& begin, int colors,
                  TFillDirection direction, const QColor& end)
{
    if (rect.isEmpty())
        return;
    if (colors < 2) {
        painter.fillRect(rect, begin);
        return;
    }
    const bool reverse = direction == fdBottomToTop || direction == fdRightToLeft;
    // The bands are painted from the top or left in either case; a reversed direction swaps the
    // two end colours instead of walking backwards.
    const QColor base = reverse ? end : begin;
    const int delta[3] = {(reverse ? begin.red() - end.red() : end.red() - begin.red()),
                          (reverse ? begin.green() - end.green() : end.green() - begin.green()),
                          (reverse ? begin.blue() - end.blue() : end.blue() - begin.blue())};
    const bool vertical = direction == fdTopToBottom || direction == fdBottomToTop;
    const int extent = vertical ? rect.height() : rect.width();
    // There are no more bands than pixels, and at least two so that count - 1 can divide. At 255
    // colours, 150 pixels give 150 bands of 1; 300 pixels give 255 bands of 1 and a rest of 45.
    // One pixel gives a band of 0, so the loop is skipped and the rest paints it.
    const int count = std::max(2, std::min(colors, extent));
    const int band = extent / count;
    if (band > 0) {
        for (int i = 0; i < count; ++i) {
            const QColor colour(base.red() + MulDiv(i, delta[0], count - 1),
                                base.green() + MulDiv(i, delta[1], count - 1),
                                base.blue() + MulDiv(i, delta[2], count - 1));
            const QRect stripe =
                vertical ? QRect(rect.left(), rect.top() + i * band, rect.width(), band)
                         : QRect(rect.left() + i * band, rect.top(), band, rect.height());
            painter.fillRect(stripe, colour);
        }
    }
    // Integer division leaves these pixels over at the bottom or right; they take the colour of
    // the last band, so no strip stays unpainted.
    const int rest = extent - (band > 0 ? count * band : 0);
    if (rest > 0) {
        const QColor tail = reverse ? begin : end;
        const QRect stripe = vertical
                                 ? QRect(rect.left(), rect.bottom() + 1 - rest, rect.width(), rest)
                                 : QRect(rect.right() + 1 - rest, rect.top(), rest, rect.height());
        painter.fillRect(stripe, tail);
    }
}

// ---- gradient label --------------------------------------------------------

TCustomGradient::TCustomGradient(QWidget* parent)
    : QWidget(parent), m_beginColor(QApplication::palette().color(QPalette::Dark)),
      m_endColor(QApplication::palette().color(QPalette::Base))
{
    resize(150, 17);
}

void TCustomGradient::SetTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    // The attribute tells Qt that painting covers the whole widget, which holds only while the
    // gradient is drawn. A transparent label needs what lies behind it painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void TCustomGradient::SetAutoSize(bool autoSize)
{
    if (m_autoSize == autoSize)
        return;
    m_autoSize = autoSize;
    AdjustSize();
    update();
}

void TCustomGradient::SetWordWrap(bool wordWrap)
{
    if (m_wordWrap == wordWrap)
        return;
    m_wordWrap = wordWrap;
    AdjustSize();
    update();
}

void TCustomGradient::SetCaption(const QString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    // Both calls read m_caption, so the new text has to be stored before them.
    UpdateShortcut();
    AdjustSize();
    update();
}

void TCustomGradient::SetFocusControl(QWidget* control)
{
    m_focusControl = control;
    UpdateShortcut();
}

// Used for measuring and for drawing alike. If the two differed, wrapped lines or the '&' would
// count in one and not in the other, and the text would miss its place.
int TCustomGradient::TextFlags() const
{
    int flags = Qt::TextExpandTabs;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

void TCustomGradient::AdjustSize()
{
    if (!m_autoSize)
        return;
    // Unwrapped text is measured in a width of 10000 so that it does not run out of room. Wrapped
    // text keeps the present width, and only the height follows the caption.
    const QRect bounds(0, 0, m_wordWrap ? width() : 10000, 10000);
    const QRect text = fontMetrics().boundingRect(bounds, TextFlags(), m_caption);
    resize(m_wordWrap ? width() : text.width() + m_margine, text.height());
}

void TCustomGradient::UpdateShortcut()
{
    // The old key is released first, or it would go on reaching this label after the caption
    // changed. An id of 0 stands for no grabbed key, the result when there is no mnemonic, no
    // control to focus, or mnemonics are switched off.
    if (m_shortcutId != 0)
        releaseShortcut(m_shortcutId);
    m_shortcutId = 0;
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_caption);
    if (m_showAccelChar && m_focusControl && !mnemonic.isEmpty())
        m_shortcutId = grabShortcut(mnemonic);
}

bool TCustomGradient::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut && m_focusControl) {
        // Qt delivers a grabbed key as an event to this widget; comparing ids leaves other
        // shortcuts to the base class.
        if (static_cast<QShortcutEvent*>(event)->shortcutId() == m_shortcutId) {
            m_focusControl->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QWidget::event(event);
}

void TCustomGradient::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        AdjustSize();
        update();
    } else if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void TCustomGradient::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_transparent)
        FillGradient(painter, rect(), m_beginColor, 255, m_direction, m_endColor);

    QRect area = rect();
    if (m_alignment & Qt::AlignLeft)
        area.translate(m_margine, 0);
    else if (m_alignment & Qt::AlignRight)
        area.translate(-m_margine, 0);
    if (m_layout != tlTop) {
        // The text is drawn with AlignTop, so this shift alone sets its height in the label: 13
        // pixels of text in 17 move down by 2 when centred, by 4 at the bottom.
        const int textHeight = fontMetrics().boundingRect(area, TextFlags(), m_caption).height();
        area.translate(0,
                       m_layout == tlCenter ? (height() - textHeight) / 2 : height() - textHeight);
    }
    const int flags = TextFlags() | int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    painter.setFont(font());
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        // The light copy, one pixel down and right, goes first; the dark text over it then looks
        // engraved.
        painter.drawText(area.translated(1, 1), flags, m_caption);
        painter.setPen(palette().color(QPalette::Dark));
    } else {
        painter.setPen(palette().color(QPalette::WindowText));
    }
    painter.drawText(area, flags, m_caption);
}

// ---- link label -------------------------------------------------------------

namespace {

// A link label as assistive tools see it: a link named by its caption,
// which their "press" action follows.
class TLinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLinkLabelAccessible(TLinkLabel* label) : QAccessibleWidget(label, QAccessible::Link)
    {}

    // A name set on the widget wins over the caption. The pattern drops one '&' and keeps the
    // character after it, so "Save && &Open" is read as "Save & Open".
    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const TLinkLabel*>(widget());
        if (t == QAccessible::Name) {
            if (!label->accessibleName().isEmpty())
                return label->accessibleName();
            QString caption = label->text();
            // The '&' before the Alt key's letter is not said.
            static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
            return caption.replace(mnemonic, QStringLiteral("\\1"));
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            emit static_cast<TLinkLabel*>(widget())->clicked();
    }
};

// Qt asks installed factories by class name, going up through the base classes. The name test
// makes the cast valid, and a null answer lets Qt look further.
QAccessibleInterface* LinkLabelFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLinkLabel") && object && object->isWidgetType())
        return new TLinkLabelAccessible(static_cast<TLinkLabel*>(object));
    return nullptr;
}

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    // A static local runs its initialiser once, so the factory is installed with the first link
    // label and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(LinkLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    // Hovering therefore changes nothing until the form assigns another font.
    ActiveFont = linkFont;
    UseLinkInk();
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab and pressed with Space or Enter, like a button.
    setFocusPolicy(Qt::TabFocus);
    Link = text();
}

void TLinkLabel::UseLinkInk()
{
    // The link colour while usable, readable on the window; a disabled link
    // keeps the disabled text colour.
    // The paper it stands on is its parent's.
    const QWidget* paper = parentWidget() ? parentWidget() : this;
    QPalette ink = palette();
    const QColor link =
        ReadableOn(ink.color(QPalette::Link), paper->palette().color(paper->backgroundRole()));
    ink.setColor(QPalette::Active, QPalette::WindowText, link);
    ink.setColor(QPalette::Inactive, QPalette::WindowText, link);
    // setPalette sends a PaletteChange back to changeEvent at once; without the flag that would
    // call this method again from inside itself.
    m_inking = true;
    setPalette(ink);
    m_inking = false;
}

void TLinkLabel::changeEvent(QEvent* event)
{
    // A new palette (the desktop turned dark) brings a new link colour.
    if (event->type() == QEvent::PaletteChange && !m_inking)
        UseLinkInk();
    QLabel::changeEvent(event);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    // A second enter without a leave between must not store the hover font as the normal one, or
    // leaveEvent could never bring the normal font back.
    if (!m_active) {
        m_normalFont = font();
        setFont(ActiveFont);
        m_active = true;
    }
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    if (m_active) {
        setFont(m_normalFont);
        m_active = false;
    }
    QLabel::leaveEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit clicked();
        // Returning without the base call leaves the event accepted, so Enter does not travel on
        // to the dialog and press its default button.
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::focusInEvent(QFocusEvent* event)
{
    setFrameShape(QFrame::Box); // where the keyboard is
    QLabel::focusInEvent(event);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event)
{
    setFrameShape(QFrame::NoFrame);
    QLabel::focusOutEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the label calls the click off, as on a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // What the click runs may take the link away.
        const QPointer<TLinkLabel> self(this);
        emit clicked();
        if (!self)
            return;
    }
    QLabel::mouseReleaseEvent(event);
}
