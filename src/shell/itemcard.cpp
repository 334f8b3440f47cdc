// The item card: the read-only, formatted view of the selected item, its
// "Details" entries, copying and printing.
#include "main.h"

#include "clipboard.h"
#include "daycount.h"
#include "generatorpage.h"
#include "groupbar.h"
#include "icons.h"
#include "itemlistmodel.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"
#include "shellopen.h"
#include "urlview.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int kDetailsCut = 50;

// "15 Mar 2031, 14:07": the short date and the time.
QString Stamp(double days)
{
    const QDateTime moment = daycount::ToDateTime(days);
    if (!moment.isValid())
        return QString();
    return QLocale().toString(moment.date(), ShortDateFormat()) + QStringLiteral(", ") +
           moment.time().toString(QStringLiteral("hh:mm"));
}

// Placed by fixed coordinates, not by a layout: the caller has to call adjustSize after a later
// change of text. The font size is in pixels so that it fits those coordinates whatever the font
// resolution.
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

// Nests the panel, the shadow frame and the white sheet, and puts the header, a line and the text
// on the sheet. The widgets have parents, so they go with the returned panel, which belongs to
// `parent`. The sheet starts hidden and ShowItemCard brings it up.
QWidget* TfrmStrova::BuildItemCard(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlProp"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    // A frame in the shadow colour around a white sheet of paper.
    auto* frame = new QWidget(panel);
    frame->setObjectName(QStringLiteral("CardPanel"));
    // A plain child widget does not paint its palette's background unless told to; without this
    // the shadow colour would not show.
    frame->setAutoFillBackground(true);
    QPalette shadow = frame->palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Shadow));
    frame->setPalette(shadow);
    auto* framed = new QVBoxLayout(frame);
    // These 5 pixels are what is seen of the frame around the sheet.
    framed->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(frame);

    PaperSheetPanel = new QFrame(frame);
    PaperSheetPanel->setObjectName(QStringLiteral("PaperSheetPanel"));
    PaperSheetPanel->setFrameShape(QFrame::Box);
    PaperSheetPanel->setAutoFillBackground(true);
    QPalette paper = PaperSheetPanel->palette();
    paper.setColor(QPalette::Window, Qt::white);
    // Black text goes with the fixed white, so that a dark theme does not put light text on it.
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
    // Without the editable flag the text can be selected by mouse and keys but not changed.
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
    connect(reItemCard, &QTextEdit::textChanged, this, &TfrmStrova::UpdateCommandStates);
    connect(reItemCard, &QTextEdit::selectionChanged, this, &TfrmStrova::UpdateCommandStates);
    return panel;
}

void TfrmStrova::ShowItemCard(const TItemObject& item)
{
    lblCreated->setText(Stamp(item.Created));
    lblModified->setText(Stamp(item.Modified));
    // No layout sizes these labels; they were created empty and would cut the text off.
    lblCreated->adjustSize();
    lblModified->adjustSize();
    reItemCard->clear();
    const TGroupObject* group = item.Group;
    imgCard->setPixmap(GroupImage(group ? group->IconIndex : 0, 32));

    // With the card panel hidden the values go to the "Details" section instead. isHidden asks
    // about the panel's own state, not whether the main window is on screen.
    const bool details = ItemCardPanel->isHidden();
    CommonPanel->SetSectionVisible(QStringLiteral("Details"), details);
    CommonPanel->SetExpanded(QStringLiteral("Details"), details);
    // Opening the section may already have filled it; emptied after that, it does not get entries
    // twice.
    ClearDetails();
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
        // A new document already has one empty block, which the first line fills; inserting a
        // block there would leave a blank line on top.
        if (!firstLine)
            cursor.insertBlock();
        firstLine = false;
        cursor.insertText(text, attributes);
    };
    // The colour of the captions, dark enough to read on the white sheet.
    const QColor caption = kHeaderBeginColor;
    // At a base of 10 points the first caption is 10 and its value bold Arial 12. The bold and the
    // 12 carry on to the second caption; its value returns to normal weight but keeps Arial and
    // 12, as do the lines after it.
    for (int i = 0; i < item.Values.Count(); ++i) {
        // A value beyond the group's fields, or in an item without a group, gets an empty name and
        // shows under a bare colon.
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
        // A closed section gets nothing; RzGroup4Open fills it when it is opened.
        if (details && CommonPanel->IsExpanded(QStringLiteral("Details")))
            AddDetailsEntry(name, value);
    }
    reItemCard->moveCursor(QTextCursor::Start);
    ShowAttachedFiles(&item);
}

void TfrmStrova::ClearItemCard()
{
    reItemCard->clear();
    PaperSheetPanel->hide();
    ShowAttachedFiles(nullptr);
}

void TfrmStrova::ClearDetails()
{
    QWidget* section = CommonPanel->Section(QStringLiteral("Details"));
    // Takes just the link labels directly in the section and leaves its other children.
    // findChildren returns a separate list, so deleting does not upset the loop; a deleted widget
    // leaves its layout by itself.
    for (QWidget* entry : section->findChildren<TLinkLabel*>(Qt::FindDirectChildrenOnly))
        delete entry;
}

void TfrmStrova::AddDetailsEntry(const QString& name, const QString& value)
{
    QWidget* section = CommonPanel->Section(QStringLiteral("Details"));
    // 60 characters become the first 50 and three dots; exactly 50 stay whole.
    const QString shown =
        value.size() > kDetailsCut ? value.left(kDetailsCut) + QStringLiteral("...") : value;
    auto* entry = new TLinkLabel(section);
    entry->setText(name + QStringLiteral(": ") + shown);
    // A label left to guess the format would render a value that looks like markup instead of
    // showing its characters.
    entry->setTextFormat(Qt::PlainText);
    entry->setWordWrap(true);
    connect(entry, &TLinkLabel::clicked, this, [this] { EditItem(); });
    section->layout()->addWidget(entry);
}

void TfrmStrova::RzGroup4Open()
{
    // Opening "Details" fills it, also after it was closed while the card
    // was built.
    TItemObject* item = SelectedItem();
    if (!item)
        return;
    // Starts empty so that opening twice does not double the entries.
    ClearDetails();
    const TGroupObject* group = item->Group;
    for (int i = 0; i < item->Values.Count(); ++i)
        AddDetailsEntry(group && i < group->Fields.Count() ? FromStored(group->Fields[i]->Name)
                                                           : QString(),
                        item->Values[i]->GetAsText());
}

void TfrmStrova::ToggleItemCard()
{
    if (!ItemCardPanel->isHidden()) {
        // Taken before the card goes, since the list then spreads over its room.
        SavedListWidth = ItemsPanel->width();
        ItemCardPanel->hide();
    } else {
        ItemCardPanel->show();
        // In a splitter 900 wide with a saved 300 the card is given 600; with a saved 850 the
        // remaining 50 is raised to 100.
        BrowserSplitter->setSizes(
            {SavedListWidth, std::max(BrowserSplitter->width() - SavedListWidth, 100)});
    }
    Commands->Action(TCommand::Card)->setChecked(!ItemCardPanel->isHidden());
}

// The focus decides between the card's and the generator's text; with no selection in the focused
// one nothing is copied. The selection goes through a fragment because QTextCursor::selectedText
// has paragraph separators where plain text has line breaks.
void TfrmStrova::CopyToClipboard()
{
    if (reItemCard->hasFocus() && reItemCard->textCursor().hasSelection())
        CopySecretText(reItemCard->textCursor().selection().toPlainText());
    else if (GeneratorPage->PswMemo->hasFocus() &&
             GeneratorPage->PswMemo->textCursor().hasSelection())
        CopySecretText(GeneratorPage->PswMemo->textCursor().selection().toPlainText());
}

bool TfrmStrova::PrintItemCard(QPrinter& printer)
{
    if (reItemCard->document()->isEmpty())
        return false;
    TItemObject* item = SelectedItem();
    // Names the print job after the group, not after a value of the item.
    printer.setDocName(item && item->Group ? FromStored(item->Group->Name) : QString());
    reItemCard->document()->print(&printer);
    return true;
}

void TfrmStrova::PrintItemCard(bool askFirst)
{
    // Tested before the printer is set up, so an empty card brings up no dialog.
    if (reItemCard->document()->isEmpty())
        return;
    QPrinter printer;
    // Without a printer of its own the machine prints through the dialog
    // (to a file, for one).
    if (askFirst || !printer.isValid()) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    PrintItemCard(printer);
}
