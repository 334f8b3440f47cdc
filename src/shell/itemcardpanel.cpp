#include "itemcardpanel.h"

#include "daycount.h"
#include "icons.h"
#include "labels.h"
#include "model.h"
#include "shellopen.h"
#include "urlview.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace {

// "15 Mar 2031, 14:07": the short date and the time.
QString Stamp(double days)
{
    const QDateTime moment = daycount::ToDateTime(days);
    if (!moment.isValid())
        return QString();
    return QLocale().toString(moment.date(), ShortDateFormat()) + QStringLiteral(", ") +
           moment.time().toString(QStringLiteral("hh:mm"));
}

QLabel* HeaderLabel(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    QFont small = label->font();
    small.setPixelSize(9);
    label->setFont(small);
    QPalette gray = label->palette();
    gray.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(gray);
    label->move(x, y);
    return label;
}

} // namespace

TItemCardPanel::TItemCardPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlProp"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A frame in the shadow colour around a white sheet of paper.
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("CardPanel"));
    frame->setAutoFillBackground(true);
    QPalette shadow = frame->palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Shadow));
    frame->setPalette(shadow);
    auto* framed = new QVBoxLayout(frame);
    framed->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(frame);

    PaperSheetPanel = new QFrame(frame);
    PaperSheetPanel->setObjectName(QStringLiteral("PaperSheetPanel"));
    PaperSheetPanel->setFrameShape(QFrame::Box);
    PaperSheetPanel->setAutoFillBackground(true);
    QPalette paper = PaperSheetPanel->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    PaperSheetPanel->setPalette(paper);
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
    lblCreated = HeaderLabel(QString(), header, 95, 7);
    lblCreated->setObjectName(QStringLiteral("lblCreated"));
    lblModified = HeaderLabel(QString(), header, 95, 19);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    sheet->addWidget(header);
    auto* line = new QFrame(PaperSheetPanel);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette gray = line->palette();
    gray.setColor(QPalette::WindowText, Qt::gray);
    line->setPalette(gray);
    sheet->addWidget(line);

    reItemCard = new TRichEditURL(PaperSheetPanel);
    reItemCard->setObjectName(QStringLiteral("reItemCard"));
    reItemCard->setAccessibleName(tr("Item card"));
    reItemCard->setToolTip(tr("Current record information"));
    reItemCard->setFrameShape(QFrame::NoFrame);
    reItemCard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reItemCard->document()->setDocumentMargin(0);
    reItemCard->setStyleSheet(QStringLiteral("TRichEditURL { padding-left: 10px; }"));
    reItemCard->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette white = reItemCard->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    // The selection stays visible while the card has no focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        white.setColor(QPalette::Inactive, role, white.color(QPalette::Active, role));
    reItemCard->setPalette(white);
    sheet->addWidget(reItemCard, 1);
    PaperSheetPanel->hide();

    connect(reItemCard, &TRichEditURL::OnURLClick, this, [](const QString& url) { ShellOpen(url); });
    connect(reItemCard, &QTextEdit::textChanged, this, &TItemCardPanel::Changed);
    connect(reItemCard, &QTextEdit::selectionChanged, this, &TItemCardPanel::Changed);
}

void TItemCardPanel::ShowItem(const TItemObject& item)
{
    lblCreated->setText(Stamp(item.Created));
    lblModified->setText(Stamp(item.Modified));
    lblCreated->adjustSize();
    lblModified->adjustSize();
    reItemCard->clear();
    const TGroupObject* group = item.Group;
    imgCard->setPixmap(GroupImage(group ? group->IconIndex : 0, 32));
    PaperSheetPanel->show();

    // The body grows through the attributes at its insertion point and the
    // lines appended after them, as a rich edit control's does: what is set
    // for one line carries over to the next until it is set again.
    QTextCursor cursor(reItemCard->document());
    QTextCharFormat attributes = cursor.charFormat();
    attributes.setFont(reItemCard->font());
    const double baseSize = reItemCard->font().pointSizeF();
    bool firstLine = true;
    auto append = [&](const QString& text) {
        if (!firstLine)
            cursor.insertBlock();
        firstLine = false;
        cursor.insertText(text, attributes);
    };
    // The colour of the captions, dark enough to read on the white sheet.
    const QColor caption = kHeaderBeginColor;
    for (int i = 0; i < item.Values.Count(); ++i) {
        const QString name =
            group && i < group->Fields.Count() ? FromStored(group->Fields[i]->Name) : QString();
        const QString value = item.Values[i]->GetAsText();
        attributes.setForeground(caption);
        append(name + QLatin1Char(':'));
        if (i == 0) {
            attributes.setFontWeight(QFont::Bold);
            attributes.setFontFamilies({QStringLiteral("Arial")});
        } else {
            attributes.setFontWeight(QFont::Normal);
        }
        const double size = attributes.fontPointSize() > 0 ? attributes.fontPointSize() : baseSize;
        attributes.setFontPointSize(size + (i == 0 ? 2 : 0));
        append(value);
        append(QString());
    }
    reItemCard->moveCursor(QTextCursor::Start);
}


void TItemCardPanel::Clear()
{
    reItemCard->clear();
    PaperSheetPanel->hide();
}

bool TItemCardPanel::IsEmpty() const
{
    return reItemCard->document()->isEmpty();
}

bool TItemCardPanel::HasSelection() const
{
    return reItemCard->textCursor().hasSelection();
}

QString TItemCardPanel::FocusedSelection() const
{
    if (!reItemCard->hasFocus() || !HasSelection())
        return QString();
    return reItemCard->textCursor().selection().toPlainText();
}

void TItemCardPanel::MarkFirst(const QString& pattern, bool matchCase)
{
    // The first occurrence in the card's text, which may be an earlier line.
    reItemCard->setFocus();
    const QString body = reItemCard->toPlainText();
    const qsizetype at = (matchCase ? body : body.toUpper()).indexOf(pattern);
    if (at < 0)
        return;
    QTextCursor cursor(reItemCard->document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + pattern.size()), QTextCursor::KeepAnchor);
    reItemCard->setTextCursor(cursor);
}

bool TItemCardPanel::Print(QPrinter& printer, const QString& documentName)
{
    if (IsEmpty())
        return false;
    printer.setDocName(documentName);
    reItemCard->document()->print(&printer);
    return true;
}
