/*
 * Shows one item as a read-only sheet of captioned values, with secrets as dots and one-time codes
 * that tick. ShowItem turns the item into m_values, plus an eye button per secret value and a ring
 * per working code field; Refill then rewrites the text through Render and lets PlaceEyeButtons
 * lay the buttons and rings over it. An eye, Ctrl+H, a new code or a new palette goes through
 * Refill again. Render notes where the values landed, and clicking, selecting and copying map text
 * back to fields by those positions. Buttons and rings are matched to values purely by order, so
 * they and m_values must be built and dropped together.
 */
#include "itemcardpanel.h"

#include "codering.h"
#include "contrast.h"
#include "datetext.h"
#include "daycount.h"
#include "fieldroles.h"
#include "icons.h"
#include "labels.h"
#include "model.h"
#include "shellopen.h"
#include "totp.h"
#include "urlview.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <functional>

namespace {

// "15 Mar 2031, 14:07": the short date and the time.
QString Stamp(double days)
{
    // A day count that gives no valid moment yields an empty string, so the header label stays
    // blank.
    const QDateTime moment = daycount::ToDateTime(days);
    if (!moment.isValid())
        return QString();
    // The date follows the locale while the time has one 24-hour form for all of them.
    return QLocale().toString(moment.date(), ShortDateFormat()) + QStringLiteral(", ") +
           moment.time().toString(QStringLiteral("hh:mm"));
}

// The card's text view: what it offers the primary selection, or a drag,
// has every secret as dots, shown or not.
class TCardText : public TRichEditURL
{
public:
    // The text comes through a callback because the positions of the secrets are known to the
    // panel, not to this view.
    TCardText(QWidget* parent, std::function<QString()> safeSelection)
        : TRichEditURL(parent), m_safeSelection(std::move(safeSelection))
    {}

protected:
    // Qt calls this for a drag, for the primary selection and for the view's built-in copying.
    // Plain text alone goes in, so no rich form brings along what the document really holds. The
    // caller owns the returned object.
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        data->setText(m_safeSelection());
        return data;
    }

private:
    std::function<QString()> m_safeSelection;
};

// The labels stand at fixed places outside any layout, so one whose text changes must be given its
// new size by hand. The "quietInk" property is how UseInks finds them again to colour them.
QLabel* HeaderLabel(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    QFont small = label->font();
    // In pixels, as the places are: the rows at 7 and 19 leave 12 pixels for a line of 9-pixel
    // text.
    small.setPixelSize(9);
    label->setFont(small);
    label->setProperty("quietInk", true);
    label->move(x, y);
    return label;
}

} // namespace

TItemCardPanel::TItemCardPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlProp"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A frame in the shadow colour around a sheet of the palette's paper.
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("CardPanel"));
    frame->setAutoFillBackground(true);
    QPalette shadow = frame->palette();
    // The window role is what the frame's background is filled with; the 5-pixel margins below let
    // it show as a border around the sheet.
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Shadow));
    frame->setPalette(shadow);
    auto* framed = new QVBoxLayout(frame);
    framed->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(frame);

    PaperSheetPanel = new QFrame(frame);
    PaperSheetPanel->setObjectName(QStringLiteral("PaperSheetPanel"));
    PaperSheetPanel->setFrameShape(QFrame::Box);
    PaperSheetPanel->setAutoFillBackground(true);
    PaperSheetPanel->setBackgroundRole(QPalette::Base);
    PaperSheetPanel->setForegroundRole(QPalette::Text);
    auto* sheet = new QVBoxLayout(PaperSheetPanel);
    sheet->setContentsMargins(1, 1, 1, 1);
    sheet->setSpacing(0);
    framed->addWidget(PaperSheetPanel);

    auto* header = new QWidget(PaperSheetPanel);
    header->setObjectName(QStringLiteral("Panel1"));
    header->setFixedHeight(45);
    imgCard = new QLabel(header);
    imgCard->setObjectName(QStringLiteral("imgCard"));
    imgCard->setGeometry(9, 6, 32, 32);
    HeaderLabel(tr("Created:"), header, 47, 7);
    HeaderLabel(tr("Modified:"), header, 47, 19);
    // Empty until ShowItem sets the text and fits the label's size to it.
    lblCreated = HeaderLabel(QString(), header, 95, 7);
    lblCreated->setObjectName(QStringLiteral("lblCreated"));
    lblModified = HeaderLabel(QString(), header, 95, 19);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    sheet->addWidget(header);
    auto* line = new QFrame(PaperSheetPanel);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    sheet->addWidget(line);

    // The lambda reads reItemCard when it is called, not when it is made, so it may name the view
    // still being constructed. Passing false asks for dots in place of shown secrets too.
    reItemCard = new TCardText(PaperSheetPanel, [this] {
        const QTextCursor cursor = reItemCard->textCursor();
        return TextBetween(cursor.selectionStart(), cursor.selectionEnd(), false);
    });
    reItemCard->setObjectName(QStringLiteral("reItemCard"));
    reItemCard->setAccessibleName(tr("Item card"));
    reItemCard->setToolTip(tr("Current record information"));
    reItemCard->setFrameShape(QFrame::NoFrame);
    reItemCard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reItemCard->document()->setDocumentMargin(0);
    reItemCard->setStyleSheet(QStringLiteral("TRichEditURL { padding-left: 10px; }"));
    // Selectable but not editable: the text changes through this class alone, which keeps the
    // positions noted in m_values true.
    reItemCard->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    sheet->addWidget(reItemCard, 1);
    // Needs the labels and the card to exist already, since it colours both.
    UseInks();
    PaperSheetPanel->hide();

    connect(reItemCard, &TRichEditURL::OnURLClick, this, [](const QString& url) { ShellOpen(url); });
    // Both are watched because key presses arrive at the view itself and mouse presses at its
    // viewport.
    reItemCard->installEventFilter(this);
    reItemCard->viewport()->installEventFilter(this);
    // Its own menu would copy what the screen shows; the window's copies values.
    reItemCard->setContextMenuPolicy(Qt::CustomContextMenu);
    // Places are worked out from the scroll offset and the text layout, so a change of either
    // computes them anew.
    connect(reItemCard->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TItemCardPanel::PlaceEyeButtons);
    connect(reItemCard->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TItemCardPanel::PlaceEyeButtons);
    connect(reItemCard->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TItemCardPanel::PlaceEyeButtons);
    auto* reveal = new QAction(tr("Show or hide the secrets"), this);
    reveal->setObjectName(QStringLiteral("acShowSecrets"));
    reveal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    reveal->setShortcutContext(Qt::WindowShortcut);
    connect(reveal, &QAction::triggered, this, &TItemCardPanel::ToggleSecrets);
    addAction(reveal);
    connect(reItemCard, &QTextEdit::textChanged, this, &TItemCardPanel::Changed);
    connect(reItemCard, &QTextEdit::selectionChanged, this, &TItemCardPanel::Changed);
    m_codeTicker = new QTimer(this);
    // TickCodes starts it again for the time left to the next second. A tick that finds no ring,
    // or the card out of sight, does not, and the ticking ends there.
    m_codeTicker->setSingleShot(true);
    // A coarse timer may be some 5 percent off, up to 50 ms in a second, and one firing early
    // would show the old second again.
    m_codeTicker->setTimerType(Qt::PreciseTimer);
    connect(m_codeTicker, &QTimer::timeout, this, &TItemCardPanel::UpdateCodes);
}

void TItemCardPanel::UseInks()
{
    // Its own palette: the sheet's may not have been given the new one yet.
    const QPalette sheet = palette();
    for (QLabel* label : PaperSheetPanel->findChildren<QLabel*>()) {
        // The picture is a label too, but has no such property and so is passed over.
        if (!label->property("quietInk").toBool())
            continue;
        QPalette quiet = label->palette();
        quiet.setColor(QPalette::WindowText, QuietInk(sheet));
        label->setPalette(quiet);
    }
    // The card's own palette is set whole each time: a view with a style
    // sheet is not given a new one by itself. The selection stays visible
    // while the card has no focus.
    QPalette card = palette();
    // This is more than setting a colour to itself: color(role) reads one colour group and
    // setColor without a group writes it to all of them, so the paper and text look alike in every
    // state.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
        card.setColor(role, card.color(role));
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        card.setColor(QPalette::Inactive, role, card.color(QPalette::Active, role));
    reItemCard->setPalette(card);
    // Its viewport and scroll bars are not given the view's palette either.
    reItemCard->viewport()->setPalette(card);
    reItemCard->verticalScrollBar()->setPalette(card);
    reItemCard->horizontalScrollBar()->setPalette(card);
}

void TItemCardPanel::changeEvent(QEvent* event)
{
    // A new palette (the desktop turned dark): inks and card text anew.
    if (event->type() == QEvent::PaletteChange) {
        // The inks come first because Render takes the caption colour from the card's palette. The
        // text must then be written again, as its colours are fixed in its character formats; a
        // hidden sheet can wait for the next ShowItem.
        UseInks();
        if (!PaperSheetPanel->isHidden())
            Refill();
    }
    QWidget::changeEvent(event);
}

// Rebuilds the card from nothing. The item's texts are copied into m_values, and the later redraws
// work from there without the item.
void TItemCardPanel::ShowItem(const TItemObject& item)
{
    lblCreated->setText(Stamp(item.Created));
    lblModified->setText(Stamp(item.Modified));
    // No layout manages these labels, so a longer text would be cut at the old width.
    lblCreated->adjustSize();
    lblModified->adjustSize();
    const TGroupObject* group = item.Group;
    imgCard->setPixmap(GroupImage(group ? group->IconIndex : 0, 32));
    // The old buttons go before the values they belong to, because an eye's slot reaches into
    // m_values by index.
    DropButtons();
    m_values.clear();
    for (int i = 0; i < item.Values.Count(); ++i) {
        // Values and the group's fields run in parallel. A value beyond the last field gets an
        // empty name, and its caption is then a bare colon.
        TCardValue value;
        value.name =
            group && i < group->Fields.Count() ? FromStored(group->Fields[i]->Name) : QString();
        value.text = item.Values[i]->GetAsText();
        value.secret = IsSecretField(item, i, m_secretWords);
        // A blank one-time code field counts as an ordinary value: there is no seed to make a code
        // from or to hide.
        value.otp = IsOneTimeCodeField(item, i) && !value.text.trimmed().isEmpty();
        if (value.otp) {
            // Without settings the field gets no ring and no code; when hidden it then shows dots
            // like any other secret.
            value.otpSettings = ReadOtpSettings(value.text).settings;
            if (value.otpSettings) {
                auto* ring = new TCodeRing(reItemCard->viewport());
                ring->setObjectName(QStringLiteral("CodeRing%1").arg(i));
                m_codeRings.push_back(ring);
                ring->show();
            }
        }
        m_values.push_back(value);
        if (!value.secret)
            continue;
        auto* eye = new QToolButton(reItemCard->viewport());
        eye->setObjectName(QStringLiteral("btnShowSecret%1").arg(i));
        eye->setCheckable(true);
        eye->setAutoRaise(true);
        eye->setCursor(Qt::ArrowCursor);
        // An index, not a reference: m_values still grows in this loop, and growing may move its
        // elements.
        const std::size_t index = m_values.size() - 1;
        // Refill sets the button's checked state again, but with its signals blocked, so this slot
        // does not call itself.
        connect(eye, &QToolButton::toggled, this, [this, index](bool shown) {
            m_values[index].shown = shown;
            Refill();
        });
        EyeButtons.push_back(eye);
        eye->show();
    }
    PaperSheetPanel->show();
    // Runs before Refill so that the codes are there to be written; its result does not matter, as
    // Refill follows anyway. While the panel is not visible it makes no codes, and such fields
    // show dots until showEvent.
    TickCodes();
    Refill();
    // Refill has put back the scroll position of the item shown before, so the view is taken to
    // the top for the new one.
    reItemCard->moveCursor(QTextCursor::Start);
}

// Also stops the ticker, since nothing is left for it to move. Taking the parent away removes a
// widget from the viewport at once, though its deletion waits for the event loop.
void TItemCardPanel::DropButtons()
{
    // A button may be the one whose signal got here: each goes after the event.
    for (QWidget* button : EyeButtons) {
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    EyeButtons.clear();
    for (QWidget* ring : m_codeRings) {
        ring->hide();
        ring->setParent(nullptr);
        ring->deleteLater();
    }
    m_codeRings.clear();
    m_codeTicker->stop();
}

// TickCodes does not start the timer again while the panel is out of sight, so coming into view
// has to set it going.
void TItemCardPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateCodes();
}

void TItemCardPanel::UpdateCodes()
{
    // A new code is written in at once.
    if (TickCodes())
        Refill();
}

// Rings are taken in step with the values that have settings, the order in which ShowItem made
// them. One `now` serves all the fields, so their codes belong to the same moment.
bool TItemCardPanel::TickCodes()
{
    // Out of sight (put away, the window locked) the codes wait to be shown.
    if (m_codeRings.empty() || !isVisible())
        return false;
    const qint64 now = totp::Now();
    bool changed = false;
    std::size_t ring = 0;
    for (TCardValue& value : m_values) {
        if (!value.otpSettings || ring >= m_codeRings.size())
            continue;
        const QString code = totp::Code(*value.otpSettings, now);
        changed = changed || code != value.code;
        value.code = code;
        m_codeRings[ring++]->Show(totp::Grouped(code), totp::SecondsLeft(*value.otpSettings, now),
                                  value.otpSettings->period);
    }
    // Again when the next second begins.
    const qint64 into = QDateTime::currentMSecsSinceEpoch() % 1000;
    // At 250 ms into a second it waits 750 ms, and exactly on the second a full 1000; the wait is
    // never 0, which would spin.
    m_codeTicker->start(int(1000 - into));
    return changed;
}

// Writes three parts for each value: the caption line, the value and an empty line. For a first
// field "Name" holding "Anna", "Name:" takes positions 0 to 5, the value starts at 6 and ends at
// 10, the empty line is at 11 and the next caption starts at 12.
void TItemCardPanel::Render(QTextDocument& document, TReveal reveal, bool record)
{
    // The body grows through the attributes at its insertion point and the
    // lines appended after them, as a rich edit control's does: what is set
    // for one line carries over to the next until it is set again.
    QTextCursor cursor(&document);
    QTextCharFormat attributes = cursor.charFormat();
    attributes.setFont(reItemCard->font());
    const double baseSize = reItemCard->font().pointSizeF();
    bool firstLine = true;
    // The first line goes into the block an empty document already has; a break before it would
    // leave a blank line on top and shift the positions.
    auto append = [&](const QString& text) {
        if (!firstLine)
            cursor.insertBlock();
        firstLine = false;
        cursor.insertText(text, attributes);
    };
    // The colour of the captions, readable on the card's paper (on a printed
    // sheet, on white).
    const QColor caption = record ? CaptionInk(reItemCard->palette())
                                  : ReadableOn(kHeaderBeginColor, QColor(Qt::white));
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        TCardValue& value = m_values[i];
        attributes.setForeground(caption);
        append(value.name + QLatin1Char(':'));
        if (i == 0) {
            attributes.setFontWeight(QFont::Bold);
            attributes.setFontFamilies({QStringLiteral("Arial")});
        } else {
            attributes.setFontWeight(QFont::Normal);
        }
        // The size grows once and then stays. From a base of 10 the first caption is 10, the first
        // value 12, and the later captions and values are 12 as well, because the addition is 0
        // for them.
        const double size = attributes.fontPointSize() > 0 ? attributes.fontPointSize() : baseSize;
        attributes.setFontPointSize(size + (i == 0 ? 2 : 0));
        cursor.insertBlock();
        const int start = cursor.position();
        // For a value that is not secret this makes no difference: hidden needs both.
        const bool shown = reveal == TReveal::All || (reveal == TReveal::AsChosen && value.shown);
        const bool hidden = value.secret && !shown;
        // On screen a hidden one-time code field shows its code; on paper,
        // where a code is of no use, only dots.
        const bool code = hidden && record && value.otpSettings && !value.code.isEmpty();
        // The text may hold line breaks, which become blocks of their own. The end is therefore
        // read back from the cursor and not reckoned from a length.
        cursor.insertText(code     ? totp::Grouped(value.code)
                          : hidden ? SecretDots()
                                   : value.text,
                          attributes);
        // Positions are noted for the card's own document alone. Dots and shown texts differ in
        // length, so noting those of a printed sheet would break clicking and copying on screen.
        if (record) {
            value.start = start;
            value.end = cursor.position();
        }
        append(QString());
    }
}

// Writes the whole text again from m_values, brings the eye buttons into line with it and keeps
// the scroll position. The selection is lost with the old text.
void TItemCardPanel::Refill()
{
    // Read before clearing, as an empty text has nothing to scroll and the bar falls back to 0.
    const int scrolled = reItemCard->verticalScrollBar()->value();
    reItemCard->clear();
    Render(*reItemCard->document(), TReveal::AsChosen, true);
    std::size_t eye = 0;
    for (const TCardValue& value : m_values) {
        if (!value.secret || eye >= EyeButtons.size())
            continue;
        QToolButton* button = EyeButtons[eye++];
        // Without this, setChecked would emit toggled, whose slot calls Refill while it is still
        // running.
        const QSignalBlocker quiet(button);
        button->setChecked(value.shown);
        button->setIcon(EyeIcon(value.shown));
        const QString action = value.otp     ? (value.shown ? tr("Hide seed") : tr("Show seed"))
                               : value.shown ? tr("Hide password")
                                             : tr("Show password");
        button->setAccessibleName(action);
        button->setToolTip(action + QStringLiteral(" (Ctrl+H)"));
    }
    reItemCard->verticalScrollBar()->setValue(scrolled);
    // Called outright, because a value may change its width, from dots to text, while the document
    // keeps its size and reports nothing.
    PlaceEyeButtons();
}

// Works in the document's coordinates and takes off the scroll offset at the end, since the
// widgets are children of the viewport. The two counters pair the widgets with their values by
// order.
void TItemCardPanel::PlaceEyeButtons()
{
    QAbstractTextDocumentLayout* layout = reItemCard->document()->documentLayout();
    const QPoint scrolled(reItemCard->horizontalScrollBar()->value(),
                          reItemCard->verticalScrollBar()->value());
    std::size_t eye = 0;
    std::size_t ring = 0;
    for (const TCardValue& value : m_values) {
        const bool hasRing = value.otpSettings && ring < m_codeRings.size();
        const bool hasEye = value.secret && eye < EyeButtons.size();
        if (!hasRing && !hasEye)
            continue;
        // The block at the value's start is its first line, so a value of several lines has its
        // buttons beside the first.
        const QTextBlock block = reItemCard->document()->findBlock(value.start);
        const QRectF area = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        // The width of the text itself, not of the line it may fill. A block with no line laid out
        // yet counts as 0 wide.
        const double width = lines && lines->lineCount() > 0 ? lines->lineAt(0).naturalTextWidth()
                                                             : 0.0;
        // For a block 16 high with text 80 wide from x 0, the side is 18 and x is 86; the ring is
        // 14 wide at 86, and the eye stands at 86 + 14 + 4 = 104.
        const int side = int(area.height()) + 2;
        int x = int(area.x() + width) + 6;
        // The ring stands after the code, the eye after the ring.
        if (hasRing) {
            TCodeRing* codeRing = m_codeRings[ring++];
            // Beside a shown seed it would time nothing there.
            codeRing->setVisible(!value.shown);
            const int ringSide = std::max(side - 4, 8);
            codeRing->setFixedSize(ringSide, ringSide);
            // A long value would push both out of view, so they stop at the right edge. In a
            // viewport 200 wide, with sides of 18 and 14, the ring goes no further than 168 and
            // the eye no further than 182, where the ring ends.
            codeRing->move(QPoint(std::min(x, reItemCard->viewport()->width() - side - ringSide),
                                  int(area.y()) + (side - ringSide) / 2 - 1) -
                           scrolled);
            // With the seed shown the ring is hidden, and the eye takes its place.
            if (!value.shown)
                x += ringSide + 4;
        }
        if (!hasEye)
            continue;
        QToolButton* button = EyeButtons[eye++];
        button->setFixedSize(side, side);
        button->move(
            QPoint(std::min(x, reItemCard->viewport()->width() - side), int(area.y()) - 1) -
            scrolled);
    }
}

void TItemCardPanel::Clear()
{
    DropButtons();
    m_values.clear();
    reItemCard->clear();
    PaperSheetPanel->hide();
}

bool TItemCardPanel::IsEmpty() const
{
    // Goes by the text, so an item without values counts as empty though its sheet is visible.
    return reItemCard->document()->isEmpty();
}

bool TItemCardPanel::HasSelection() const
{
    return reItemCard->textCursor().hasSelection();
}

// Both ends count as inside, so a cursor just behind the last character still finds the value.
// With a value from 6 to 10, 10 gives its index, while 5 in the caption and 11 on the empty line
// give -1. Values cannot overlap, as a caption lies between them.
int TItemCardPanel::ValueAt(int position) const
{
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (position >= m_values[i].start && position <= m_values[i].end)
            return int(i);
    }
    return -1;
}

// Copies the text piece by piece, putting a replacement in for secrets on the way. Going from 6 in
// "Anna" into the middle of a hidden secret gives the text up to the dots and then the whole
// secret.
QString TItemCardPanel::TextBetween(int from, int to, bool secretsAsStored) const
{
    // The start may lie past the end when the last secret was only partly selected; nothing is
    // left to add then.
    auto plain = [this](int a, int b) {
        if (b <= a)
            return QString();
        QTextCursor cursor(reItemCard->document());
        cursor.setPosition(a);
        cursor.setPosition(b, QTextCursor::KeepAnchor);
        return cursor.selection().toPlainText();
    };
    // A secret the selection touches goes whole: as stored, or as dots.
    QString text;
    int at = from;
    for (const TCardValue& value : m_values) {
        // A shown secret copied as stored is read from the card like ordinary text, so part of it
        // can be taken.
        const bool replaced = value.secret && (!secretsAsStored || !value.shown);
        if (!replaced || value.end <= from || value.start >= to)
            continue;
        text += plain(at, value.start);
        // A one-time code field gives its code, never its hidden seed.
        const bool code = value.otp && !value.shown;
        text += !secretsAsStored ? SecretDots() : code ? value.code : value.text;
        // Continues behind the replaced value, so that its dots are not copied as well.
        at = std::max(at, value.end);
    }
    return text + plain(at, to);
}

QString TItemCardPanel::FocusedSelection() const
{
    if (!reItemCard->hasFocus() || !HasSelection())
        return QString();
    const QTextCursor cursor = reItemCard->textCursor();
    // With a value from 6 to 10 and a selection ending at 11, the start of the empty line, this
    // becomes 10.
    int to = cursor.selectionEnd();
    // A selection reaching the start of a line (a triple click) does not
    // take the line break before it.
    if (to > cursor.selectionStart() && reItemCard->document()->findBlock(to).position() == to)
        --to;
    return TextBetween(cursor.selectionStart(), to, true);
}

QString TItemCardPanel::SelectedFieldName() const
{
    const QTextCursor cursor = reItemCard->textCursor();
    if (!cursor.hasSelection())
        return QString();
    // Captions and empty lines give -1, so a selection starting there has no field even if it goes
    // on into a value.
    const int field = ValueAt(cursor.selectionStart());
    if (field < 0 || ValueAt(cursor.selectionEnd()) != field)
        return QString();
    return m_values[std::size_t(field)].name;
}

void TItemCardPanel::SelectValue(int field)
{
    // A new cursor stands at 0 with nothing selected, so an index out of range clears the
    // selection.
    QTextCursor cursor(reItemCard->document());
    if (field >= 0 && field < int(m_values.size())) {
        cursor.setPosition(m_values[std::size_t(field)].start);
        cursor.setPosition(m_values[std::size_t(field)].end, QTextCursor::KeepAnchor);
    }
    reItemCard->setTextCursor(cursor);
}

void TItemCardPanel::ToggleSecrets()
{
    // One hidden is reason enough to show them all; else all are hidden.
    const bool show = !SecretsShown();
    // On a card without secrets `show` is true as well; the test of value.secret keeps ordinary
    // values unmarked.
    for (TCardValue& value : m_values)
        value.shown = value.secret && show;
    Refill();
}

// True needs at least one secret and no hidden one, so a card without secrets answers false.
bool TItemCardPanel::SecretsShown() const
{
    bool any = false;
    for (const TCardValue& value : m_values) {
        if (value.secret && !value.shown)
            return false;
        any = any || value.secret;
    }
    return any;
}

bool TItemCardPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Taken before the view handles the key: its own copy would put dots on the clipboard in place
    // of the secrets.
    if (watched == reItemCard && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        emit CopyRequested();
        return true;
    }
    if (watched == reItemCard->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // A double click takes a field's whole value, and so does the
            // third click that follows it.
            const bool third = event->type() == QEvent::MouseButtonPress &&
                               now - m_lastDoubleClick < QApplication::doubleClickInterval();
            // Single presses and other buttons are left to the view, which places the cursor and
            // starts selections as usual.
            if (mouse->button() != Qt::LeftButton ||
                (event->type() == QEvent::MouseButtonPress && !third))
                break;
            const int field =
                ValueAt(reItemCard->cursorForPosition(mouse->position().toPoint()).position());
            if (field < 0)
                break;
            // Cleared after a third click, so that a fourth press counts as a first one again.
            m_lastDoubleClick = third ? 0 : now;
            // The view does not get to see this press, and FocusedSelection gives nothing without
            // the focus.
            reItemCard->setFocus(Qt::MouseFocusReason);
            SelectValue(field);
            return true;
        }
        case QEvent::Resize:
            // Put off until the view has dealt with the resize, since the places depend on how its
            // lines wrap at the new width.
            QTimer::singleShot(0, this, &TItemCardPanel::PlaceEyeButtons);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TItemCardPanel::MarkFirst(const QString& pattern, bool matchCase)
{
    // The first occurrence in the card's text, which may be an earlier line.
    reItemCard->setFocus();
    // This is the text as the card shows it, so a hidden secret is not found by its value. Without
    // matchCase the pattern must come in upper case already, as it is compared the way it was
    // given.
    const QString body = reItemCard->toPlainText();
    const qsizetype at = (matchCase ? body : body.toUpper()).indexOf(pattern);
    if (at < 0)
        return;
    QTextCursor cursor(reItemCard->document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + pattern.size()), QTextCursor::KeepAnchor);
    reItemCard->setTextCursor(cursor);
}

// Renders the same m_values into a document of its own, so the card's text, scroll position and
// noted positions stay as they are. With TReveal::None one-time codes are dots too.
bool TItemCardPanel::Print(QPrinter& printer, const QString& documentName, bool showSecrets)
{
    if (IsEmpty())
        return false;
    printer.setDocName(documentName);
    // The paper shows a secret only when asked, whatever the screen shows.
    QTextDocument paper;
    paper.setDefaultFont(reItemCard->document()->defaultFont());
    Render(paper, showSecrets ? TReveal::All : TReveal::None, false);
    paper.print(&printer);
    return true;
}
