/*
 * Finds web and mail addresses in the text of a read-only browser, paints them as links and
 * reports a left click on one through OnURLClick. ForEachAddress does the scanning for both the
 * highlighter and the hit test in FindUrl, so what looks like a link and what answers a click are
 * the same ranges. No address is stored: each repaint of a block's formats or mouse query scans
 * that block's text again.
 */
#include "urlview.h"

#include "contrast.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

// Web addresses with a scheme or starting with "www.", and mail addresses.
const QRegularExpression& AddressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:(?:https?|ftp|file|mailto|news):[^\s<>"]+|www\.[^\s<>"]+|)"
                       R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}))"));
    return pattern;
}

// Punctuation that ends a sentence is not part of the address before it.
int TrimmedLength(const QString& text, int start, int length)
{
    static const QString trailing = QStringLiteral(".,;:!?)]}'");
    while (length > 0 && trailing.contains(text[start + length - 1]))
        --length;
    return length;
}

// The offsets given to `visit` count from the start of `text`. Both callers pass one block, so an
// address never runs across paragraphs.
template <class Visit> void ForEachAddress(const QString& text, Visit visit)
{
    auto matches = AddressPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const int start = int(match.capturedStart());
        const int length = TrimmedLength(text, start, int(match.capturedLength()));
        if (length > 0)
            visit(start, length);
    }
}

class TAddressHighlighter : public QSyntaxHighlighter
{
public:
    TAddressHighlighter(QTextDocument* document, const QWidget& view)
        : QSyntaxHighlighter(document), m_view(view)
    {}

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat link;
        // The palette's link colour, readable on the view's paper.
        link.setForeground(LinkInk(m_view.palette()));
        link.setFontUnderline(true);
        ForEachAddress(text, [&](int start, int length) { setFormat(start, length, link); });
    }

private:
    // Asked for its palette at each highlighting, so the view has to outlive the highlighter.
    const QWidget& m_view;
};

} // namespace

TRichEditURL::TRichEditURL(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // Otherwise QTextBrowser would follow a clicked anchor itself and replace the text shown.
    setOpenLinks(false);
    m_highlighter = new TAddressHighlighter(document(), *this);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hovering.
    viewport()->setMouseTracking(true);
}

bool TRichEditURL::FindUrl(const QPoint& position, int& documentStart, QString& url) const
{
    // The character exactly under the point, not the nearest one.
    const QPoint inDocument =
        position + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int at = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (at < 0)
        return false;
    const QTextBlock block = document()->findBlock(at);
    const int inBlock = at - block.position();
    bool found = false;
    ForEachAddress(block.text(), [&](int start, int length) {
        // The end is exclusive: with a block at 100 and an address at 4 of length 11, positions
        // 104 to 114 hit. The out parameters stay untouched when nothing does.
        if (!found && inBlock >= start && inBlock < start + length) {
            found = true;
            documentStart = block.position() + start;
            url = block.text().mid(start, length);
        }
    });
    return found;
}

QString TRichEditURL::UrlAt(const QPoint& position) const
{
    int start = 0;
    QString url;
    return FindUrl(position, start, url) ? url : QString();
}

void TRichEditURL::mousePressEvent(QMouseEvent* event)
{
    int start = 0;
    QString url;
    if (event->button() == Qt::LeftButton && FindUrl(event->position().toPoint(), start, url)) {
        // Select the address, so the reader sees what was clicked.
        QTextCursor selection(document());
        selection.setPosition(start);
        selection.setPosition(start + int(url.size()), QTextCursor::KeepAnchor);
        setTextCursor(selection);
        emit OnURLClick(url);
        // The base class does not see this press, so it cannot replace the selection just made.
        event->accept();
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void TRichEditURL::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(UrlAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor
                                                                       : Qt::PointingHandCursor);
    QTextBrowser::mouseMoveEvent(event);
}

void TRichEditURL::changeEvent(QEvent* event)
{
    // The formats already set hold the old link colour; only a new pass over the text takes the
    // new one.
    if (event->type() == QEvent::PaletteChange)
        m_highlighter->rehighlight();
    QTextBrowser::changeEvent(event);
}
