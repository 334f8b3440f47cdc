/*
 * Builds and runs message boxes shaped like a speech balloon, with an optional pointer aimed at a
 * widget. MessageDialog has CreateRegionMessageDialog measure the text, fix the size, place the
 * children and, given an anchor, add the pointer; then it sets the help topic and runs the dialog
 * until a button calls done(). The pointer comes last because it enlarges a finished dialog and
 * moves its children. One region serves as window mask and as outline, and is rebuilt when the
 * size or pointer changes. The owner window, help callback and caption widths are shared by the
 * dialogs of the process.
 */
#include "msgdialog.h"

#include "contrast.h"
#include "flatbutton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

#include <array>
#include <cmath>

namespace {

// Has no guard against a zero divisor; the callers below pass 4 or 8.
int MulDiv(int a, int b, int c)
{
    return int(std::llround(double(a) * b / c));
}

// `name` becomes the button's object name and stays untranslated, `caption` is the key for
// translation, and `result` is what the dialog returns. A result of mrNone marks a button that
// does not close the dialog.
struct TButtonKind
{
    TMsgDlgBtn flag;
    const char* name;
    const char* caption;
    int result;
};

// In the order the buttons stand from left to right.
const std::array<TButtonKind, 11> kButtonKinds = {{
    {mbYes, "Yes", QT_TRANSLATE_NOOP("MessageDialog", "Yes"), mrYes},
    {mbNo, "No", QT_TRANSLATE_NOOP("MessageDialog", "No"), mrNo},
    {mbOK, "OK", QT_TRANSLATE_NOOP("MessageDialog", "OK"), mrOk},
    {mbCancel, "Cancel", QT_TRANSLATE_NOOP("MessageDialog", "Cancel"), mrCancel},
    {mbAbort, "Abort", QT_TRANSLATE_NOOP("MessageDialog", "Break"), mrAbort},
    {mbRetry, "Retry", QT_TRANSLATE_NOOP("MessageDialog", "Reply"), mrRetry},
    {mbIgnore, "Ignore", QT_TRANSLATE_NOOP("MessageDialog", "Skip"), mrIgnore},
    {mbAll, "All", QT_TRANSLATE_NOOP("MessageDialog", "All"), mrAll},
    {mbNoToAll, "NoToAll", QT_TRANSLATE_NOOP("MessageDialog", "No to all"), mrNoToAll},
    {mbYesToAll, "YesToAll", QT_TRANSLATE_NOOP("MessageDialog", "Yes to all"), mrYesToAll},
    {mbHelp, "Help", QT_TRANSLATE_NOOP("MessageDialog", "Help"), mrNone},
}};

// Each caption is measured once, the first time its button is shown.
std::array<int, 11> cachedWidths{};

// Not owned; it becomes null when the window is destroyed, and dialogs then do without a parent.
QPointer<QWidget> owner;
std::function<void(int)> showHelpTopic;

// QT_TRANSLATE_NOOP in the table only marks the text; the lookup happens here and must use the
// same context name.
QString Caption(const TButtonKind& kind)
{
    return QCoreApplication::translate("MessageDialog", kind.caption);
}

QStyle::StandardPixmap IconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case mtCustom:
        break;
    }
    // Reached for mtCustom, for which the builder makes no icon and so does not ask.
    return QStyle::SP_CustomBase;
}

// The caption of a message of `kind`: what a screen reader names its window by.
QString KindCaption(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QCoreApplication::translate("MessageDialog", "Warning");
    case mtError:
        return QCoreApplication::translate("MessageDialog", "Error");
    case mtInformation:
        return QCoreApplication::translate("MessageDialog", "Information");
    case mtConfirmation:
        return QCoreApplication::translate("MessageDialog", "Confirm");
    case mtCustom:
        break;
    }
    return QApplication::applicationName();
}

QScreen* ScreenOf(QWidget* widget)
{
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

// A rounded rectangle with the Windows corner-ellipse convention: (x1, y1)
// inclusive, (x2, y2) exclusive.
QPainterPath RoundRect(int x1, int y1, int x2, int y2)
{
    QPainterPath path;
    // The corner constant is the full diameter of the corner ellipse, while Qt expects radii,
    // hence the halving.
    path.addRoundedRect(QRectF(x1, y1, x2 - x1, y2 - y1), TfRgnDialog::kCornerRounding / 2.0,
                        TfRgnDialog::kCornerRounding / 2.0);
    return path;
}

QRegion RegionOf(const QPainterPath& path)
{
    // QRegion cannot take a painter path, so the curves are flattened into a polygon with
    // whole-pixel corners.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

} // namespace

QColor DialogColor()
{
    // Chosen at the first call and kept for the life of the process, so that call has to come
    // after the application object exists. An 8-bit primary screen gets the first colour, any
    // other screen or none the second.
    static const QColor colour = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->depth() == 8 ? QColor(255, 251, 240) : QColor(255, 255, 204);
    }();
    return colour;
}

void SetMessageDialogOwner(QWidget* window)
{
    owner = window;
}

QWidget* DialogParentFor(QWidget* window)
{
    // A hidden window (in the tray, or before it is first shown) would place
    // the dialog nowhere useful.
    return window && window->isVisible() ? window : nullptr;
}

void SetMessageDialogHelp(std::function<void(int)> showTopic)
{
    showHelpTopic = std::move(showTopic);
}

// ---- the dialog -------------------------------------------------------------

TfRgnDialog::TfRgnDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Closing must not delete the dialog, since MessageDialog holds it in a unique_ptr and deletes
    // it after exec() returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Enlarges the window by the pointer's length and moves the children with the body. The growth is
// added to the current size and that of an earlier position is not taken back, so a dialog is
// given its position once, after its children are in place.
void TfRgnDialog::SetPointerPosition(int position)
{
    if (position == m_pointerPosition)
        return;
    m_pointerPosition = position;
    QPoint shift;
    QSize grow;
    switch (position) {
    case 3:
    case 4:
        // With the pointer on top the body starts kPointerLength lower, and the children go down
        // by as much.
        grow = QSize(0, kPointerLength);
        shift = QPoint(0, kPointerLength);
        break;
    case 7:
    case 8:
        // A pointer below leaves the body where it was, so the children stay.
        grow = QSize(0, kPointerLength);
        break;
    case 1:
    case 2:
        grow = QSize(kPointerLength, 0);
        shift = QPoint(kPointerLength / 2, 0);
        break;
    case 5:
    case 6:
        grow = QSize(kPointerLength, 0);
        shift = QPoint(-kPointerLength / 2, 0);
        break;
    default:
        break;
    }
    setFixedSize(size() + grow);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move(child->pos() + shift);
    // A hidden dialog gets its resize event only when shown, so the region is rebuilt here without
    // waiting for it.
    ApplyRegion();
}

// Joins the rounded body with a triangle whose points are: on the body's edge, the tip, and again
// on the edge kPointerBase further along. The width and height include the pointer, so the body is
// smaller by kPointerLength on that side. The tip must stay the second point, as the end of the
// method picks it by index.
QRegion TfRgnDialog::BuildRegion() const
{
    const int w = width(), h = height();
    const int l = kPointerLength, d = kPointerDistance, b = kPointerBase;
    QPainterPath body;
    QPolygon pointer;
    switch (m_pointerPosition) {
    case 1: // left edge, near the top
        body = RoundRect(l, 0, w, h);
        pointer << QPoint(l, d) << QPoint(0, d) << QPoint(l, d + b);
        break;
    case 2: // left edge, near the bottom
        body = RoundRect(l, 0, w, h);
        pointer << QPoint(l, h - d) << QPoint(0, h - d) << QPoint(l, h - d - b);
        break;
    case 3: // top edge, near the left
        body = RoundRect(0, l, w, h);
        pointer << QPoint(d, l) << QPoint(d, 0) << QPoint(d + b, l);
        break;
    case 4: // top edge, near the right
        body = RoundRect(0, l, w, h);
        pointer << QPoint(w - d, l) << QPoint(w - d, 0) << QPoint(w - d - b, l);
        break;
    case 5: // right edge, near the top
        body = RoundRect(0, 0, w - l, h);
        // On the right and bottom sides the last pixel is at w - 1 or h - 1, hence the - 1 here
        // and in the cases below. The triangle starts on the body's own last column, so the two
        // parts overlap without a gap.
        pointer << QPoint(w - l - 1, d) << QPoint(w - 1, d) << QPoint(w - l - 1, d + b);
        break;
    case 6: // right edge, near the bottom
        body = RoundRect(0, 0, w - l, h);
        pointer << QPoint(w - l - 1, h - d) << QPoint(w - 1, h - d) << QPoint(w - l - 1, h - d - b);
        break;
    case 7: // bottom edge, near the left
        body = RoundRect(0, 0, w, h - l);
        pointer << QPoint(d, h - l - 1) << QPoint(d, h - 1) << QPoint(d + b, h - l - 1);
        break;
    case 8: // bottom edge, near the right
        body = RoundRect(0, 0, w, h - l);
        pointer << QPoint(w - d, h - l - 1) << QPoint(w - d, h - 1) << QPoint(w - d - b, h - l - 1);
        break;
    default:
        body = RoundRect(0, 0, w, h);
        break;
    }
    QRegion region = RegionOf(body);
    // Filling a polygon leaves out pixels on its right and lower edges, which can cost the tip;
    // the one-pixel rectangle puts it back.
    if (!pointer.isEmpty())
        region = region.united(QRegion(pointer, Qt::WindingFill))
                     .united(QRegion(QRect(pointer[1], QSize(1, 1))));
    return region;
}

// Repeats the second point of each triangle in BuildRegion, so a change to one needs the same
// change in the other. Without a pointer it gives (0, 0).
QPoint TfRgnDialog::PointerTip() const
{
    const int w = width(), h = height(), d = kPointerDistance;
    switch (m_pointerPosition) {
    case 1:
        return {0, d};
    case 2:
        return {0, h - d};
    case 3:
        return {d, 0};
    case 4:
        return {w - d, 0};
    case 5:
        return {w - 1, d};
    case 6:
        return {w - 1, h - d};
    case 7:
        return {d, h - 1};
    case 8:
        return {w - d, h - 1};
    default:
        return {};
    }
}

void TfRgnDialog::ApplyRegion()
{
    // Kept as a member because paintEvent draws the outline along the same shape the mask cuts.
    m_region = BuildRegion();
    setMask(m_region);
    update();
}

void TfRgnDialog::AddResultButton(QWidget* button, int modalResult)
{
    // A widget that is not a QPushButton is passed over without a connection.
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push)
        return;
    connect(push, &QPushButton::clicked, this, [this, modalResult] {
        // Help leaves the dialog open. HelpContext is read at the click, not when connecting, so
        // MessageDialog can set it after the buttons are made.
        if (modalResult == mrNone) {
            if (showHelpTopic)
                showHelpTopic(HelpContext);
            return;
        }
        done(modalResult);
    });
}

void TfRgnDialog::reject()
{
    // Escape answers as the cancel button would.
    if (m_cancelButton)
        static_cast<QPushButton*>(m_cancelButton.data())->click();
    else
        QDialog::reject();
}

void TfRgnDialog::showEvent(QShowEvent* event)
{
    // Without a pointer the dialog is centred at each showing, on the owner's frame if that is
    // visible, otherwise on the primary screen. With a pointer the position worked out from the
    // anchor must stand.
    if (m_pointerPosition == 0) {
        QWidget* over = owner && owner->isVisible() ? owner.data() : nullptr;
        const QRect area = over ? over->frameGeometry() : ScreenOf(over)->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    ApplyRegion();
    QDialog::showEvent(event);
}

void TfRgnDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ApplyRegion();
}

void TfRgnDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DialogColor());
    // A one-pixel outline along the region: the half of a two-pixel stroke
    // that falls inside it.
    QPainterPath outline;
    outline.addRegion(m_region);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    // addRegion adds the region as separate rectangles; simplified() merges them, or the seams
    // between them would be stroked too.
    painter.drawPath(outline.simplified());
}

void TfRgnDialog::mousePressEvent(QMouseEvent* event)
{
    // Any point outside the buttons moves the dialog.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The distance from the window's corner to the cursor, kept through the drag so that the
        // window does not jump to the cursor.
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    QDialog::mousePressEvent(event);
}

void TfRgnDialog::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button held ends the drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        m_dragging = false;
    QDialog::mouseMoveEvent(event);
}

// ---- building ---------------------------------------------------------------

QDialog* CreateRegionMessageDialog(const QString& message, TMsgDlgType kind,
                                   TMsgDlgButtons buttons, QWidget* anchor, int horizontalOffset,
                                   int verticalOffset)
{
    // Messages part their lines with carriage returns too; a label breaks
    // lines at line feeds only.
    QString text = message;
    // The pairs must go first: replacing single '\r' before them would turn each "\r\n" into two
    // line feeds and add blank lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto* dialog = new TfRgnDialog(owner);
    dialog->setLayoutDirection(QApplication::layoutDirection());
    dialog->setFont(QApplication::font("QMessageBox"));
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, DialogColor());
    // The dialog colour stays pale on a dark desktop: its text is made to
    // read on it, whatever the palette's text colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, TextInkOn(palette.color(group, role), DialogColor()));
    }
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(false);

    // The whole layout is measured with the dialog's font, so that has to be set before this
    // point.
    const QFontMetrics metrics(dialog->font());
    const QRect letters = metrics.boundingRect(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Sizes follow the font: cx is the average width of the 52 letters, taken as 4 horizontal
    // units, and cy their height, taken as 8 vertical ones. With cx = 7 and cy = 16 the margins
    // are 14 and 16, the spacings 18 and 20, and a button is 88 by 28 with 7 between buttons.
    const int cx = letters.width() / 52;
    const int cy = letters.height();
    const int horizontalMargin = MulDiv(8, cx, 4);
    const int verticalMargin = MulDiv(8, cy, 8);
    const int horizontalSpacing = MulDiv(10, cx, 4);
    const int verticalSpacing = MulDiv(10, cy, 8);
    int buttonWidth = MulDiv(50, cx, 4);
    const int buttonHeight = MulDiv(14, cy, 8);
    const int buttonSpacing = MulDiv(4, cx, 4);
    int buttonCount = 0;
    for (std::size_t i = 0; i < kButtonKinds.size(); ++i) {
        if (!(buttons & kButtonKinds[i].flag))
            continue;
        ++buttonCount;
        // The index is shared with kButtonKinds, and 0 means not measured yet.
        if (cachedWidths[i] == 0)
            cachedWidths[i] = metrics.horizontalAdvance(Caption(kButtonKinds[i]));
        // The buttons of one dialog share a width, set by the widest caption plus 8 pixels but not
        // below the 50 units: with a minimum of 88, a caption of 96 makes them 104 wide.
        buttonWidth = std::max(buttonWidth, cachedWidths[i] + 8);
    }

    const QScreen* screen = ScreenOf(anchor ? anchor : owner.data());
    // Lines wrap at half the screen's width. The height of 0 is no limit, as the result grows to
    // hold the lines.
    const QRect textBounds = metrics.boundingRect(QRect(0, 0, screen->geometry().width() / 2, 0),
                                                  Qt::TextWordWrap | Qt::TextExpandTabs, text);
    const int textWidth = textBounds.width();
    const int textHeight = textBounds.height();
    const bool hasIcon = kind != mtCustom;
    const int blockWidth = textWidth + (hasIcon ? 32 + horizontalSpacing : 0);
    const int blockHeight = hasIcon ? std::max(textHeight, 32) : textHeight;
    // The spacing stands between buttons only: two of 88 with 7 between them take 183.
    const int rowWidth =
        buttonCount == 0 ? 0 : buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing;
    const int clientWidth = std::max(blockWidth, rowWidth) + 2 * horizontalMargin;
    // With the sample sizes above, a one-line message beside an icon gives 32 + 28 + 20 + 2 * 16 =
    // 112.
    const int clientHeight = blockHeight + buttonHeight + verticalSpacing + 2 * verticalMargin;
    dialog->setFixedSize(clientWidth, clientHeight);
    dialog->move(screen->geometry().center() - QPoint(clientWidth / 2, clientHeight / 2));

    const bool rightToLeft = dialog->layoutDirection() == Qt::RightToLeft;
    auto place = [&](QWidget* widget, QRect geometry) {
        // Mirrors the place for right-to-left layouts. right() is the last column inside, hence
        // the - 1: in a width of 300, an icon at 14 and 32 wide has right() 45 and moves to 254,
        // again 14 from its edge. The buttons pass through here too, so their order runs from the
        // right.
        if (rightToLeft)
            geometry.moveLeft(clientWidth - geometry.right() - 1);
        widget->setGeometry(geometry);
    };
    if (hasIcon) {
        auto* image = new QLabel(dialog);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(
            dialog->style()->standardIcon(IconOf(kind), nullptr, dialog).pixmap(32, 32));
        place(image, QRect(horizontalMargin, verticalMargin, 32, 32));
    }
    dialog->Message = new QLabel(text, dialog);
    dialog->Message->setObjectName(QStringLiteral("Message"));
    // The window has no caption bar; a screen reader still says its caption
    // and then the message.
    dialog->setWindowTitle(KindCaption(kind));
    dialog->setAccessibleName(KindCaption(kind));
    dialog->setAccessibleDescription(text);
    dialog->Message->setWordWrap(true);
    // The text was measured as plain text; as rich text, a message holding markup would lose its
    // tags and no longer fit the rectangle.
    dialog->Message->setTextFormat(Qt::PlainText);
    dialog->Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Margins and indent go to zero so that the label's text area is exactly the measured
    // rectangle; anything less could wrap a line more and cut off the last one.
    dialog->Message->setContentsMargins(0, 0, 0, 0);
    dialog->Message->setIndent(0);
    place(dialog->Message,
          QRect(blockWidth - textWidth + horizontalMargin, verticalMargin, textWidth, textHeight));

    // Yes with No gives Yes as default and No as the cancel button. The last choice of each line
    // may be absent from the dialog; then no button matches, nothing is made default, or reject()
    // falls back to QDialog's own answer.
    const TMsgDlgBtn defaultKind = buttons & mbOK ? mbOK : buttons & mbYes ? mbYes : mbRetry;
    const TMsgDlgBtn cancelKind = buttons & mbCancel ? mbCancel : buttons & mbNo ? mbNo : mbOK;
    const QColor colour = DialogColor();
    const QColor border = colour == QApplication::palette().color(QPalette::Button)
                              ? QColor(Qt::black)
                              : QApplication::palette().color(QPalette::Shadow);
    int x = (clientWidth - rowWidth) / 2;
    // Leaves one vertical margin under the row: with the sample sizes, 32 + 16 + 20 = 68, and 68 +
    // 28 + 16 = 112.
    const int y = blockHeight + verticalMargin + verticalSpacing;
    for (const TButtonKind& kindOfButton : kButtonKinds) {
        if (!(buttons & kindOfButton.flag))
            continue;
        auto* button = new TFlatButton(dialog);
        button->setObjectName(QString::fromLatin1(kindOfButton.name));
        button->setText(Caption(kindOfButton));
        button->SetShape(fbsRoundRect);
        button->SetColor(colour);
        button->SetDownColor(colour);
        button->SetFocusRectColor(Qt::black);
        button->SetBorderColor(border);
        // Enter presses the button that has the focus, as a keyboard user expects.
        button->setAutoDefault(true);
        place(button, QRect(x, y, buttonWidth, buttonHeight));
        dialog->AddResultButton(button, kindOfButton.result);
        if (kindOfButton.flag == defaultKind) {
            button->setDefault(true);
            button->setFocus();
        }
        if (kindOfButton.flag == cancelKind)
            dialog->m_cancelButton = button;
        x += buttonWidth + buttonSpacing;
    }

    dialog->HorizontalOffset = horizontalOffset;
    dialog->VerticalOffset = verticalOffset;
    if (anchor) {
        const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
        const int captionHeight = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        int top;
        // The dialog goes above the anchor only if there is room for its height, two title bars
        // and 20 pixels: with 112 and a title bar of 24, the anchor must start below 180. The
        // height here is still without the pointer.
        if (corner.y() > 2 * captionHeight + dialog->height() + 20) {
            dialog->SetPointerPosition(7);
            // height() must be read after SetPointerPosition, which has just made the dialog
            // taller. The tip, on the last row, then lies verticalOffset above the anchor's top:
            // 395 for an anchor at 400 and an offset of 5.
            top = corner.y() + 1 - verticalOffset - dialog->height();
        } else {
            dialog->SetPointerPosition(3);
            // The tip is on the dialog's first row here, so this is its own height on the screen:
            // an anchor at 100, 24 high, with an offset of 5 gives 128.
            top = corner.y() + anchor->height() - 1 + verticalOffset;
        }
        // Positions 3 and 7 both have their tip kPointerDistance from the left, so subtracting it
        // puts the tip at the anchor's left edge plus the offset.
        dialog->move(corner.x() + horizontalOffset - TfRgnDialog::kPointerDistance, top);
    }
    return dialog;
}

int MessageDialog(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext,
                  QWidget* anchor, int horizontalOffset, int verticalOffset)
{
    std::unique_ptr<QDialog> dialog(
        CreateRegionMessageDialog(text, kind, buttons, anchor, horizontalOffset, verticalOffset));
    // The cast holds because the builder makes a TfRgnDialog in every case. The topic has to be
    // set before exec(), during which Help can be pressed.
    static_cast<TfRgnDialog*>(dialog.get())->HelpContext = helpContext;
    return dialog->exec();
}

// OK, the only button, also serves as cancel button, so Enter and Escape both give mrOk. The two
// functions below work alike.
int ErrorDialog(const QString& text, QWidget* anchor, int horizontalOffset, int verticalOffset)
{
    return MessageDialog(text, mtError, mbOK, 0, anchor, horizontalOffset, verticalOffset);
}

int WarningDialog(const QString& text, QWidget* anchor, int horizontalOffset, int verticalOffset)
{
    return MessageDialog(text, mtWarning, mbOK, 0, anchor, horizontalOffset, verticalOffset);
}

int InfoDialog(const QString& text, QWidget* anchor, int horizontalOffset, int verticalOffset)
{
    return MessageDialog(text, mtInformation, mbOK, 0, anchor, horizontalOffset, verticalOffset);
}

bool ConfirmDialog(const QString& text, QWidget* anchor, int horizontalOffset, int verticalOffset)
{
    // No is the cancel button here, so Escape counts as a refusal, while the focus starts on Yes.
    return MessageDialog(text, mtConfirmation, mbYes | mbNo, 0, anchor, horizontalOffset,
                         verticalOffset) == mrYes;
}
