/*
 * Builds the search bar and turns what the user does in it into signals; it does no searching
 * itself. Edits and the case box lead to FilterChanged, while the button and F3 lead to
 * SearchRequested, each with the current text and case choice. Results come back through
 * ShowMatchCount and AddToHistory. Changes that the program makes to the box must block the
 * combo's signals, as ClearText and AddToHistory do, or they would start a new filter.
 */
#include "searchpanel.h"

#include "icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QLocale>
#include <QSplitter>
#include <QToolButton>

namespace {
// The most texts the drop-down list holds; AddToHistory keeps to it.
constexpr int kHistory = 11;
} // namespace

TSearchPanel::TSearchPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSearch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_box = new QWidget(m_splitter);
    m_box->setObjectName(QStringLiteral("pnlSeachBox"));
    m_box->setMinimumWidth(50);
    auto* box = new QHBoxLayout(m_box);
    box->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(QStringLiteral(">"), m_box);
    box->addWidget(prompt);
    cbFind = new QComboBox(m_box);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    cbFind->setEditable(true);
    cbFind->setInsertPolicy(QComboBox::NoInsert); // the history is kept by the search
    cbFind->setAccessibleName(tr("Find what"));
    cbFind->lineEdit()->setAccessibleName(tr("Find what"));
    box->addWidget(cbFind, 1);
    prompt->setBuddy(cbFind);
    auto* rest = new QWidget(m_splitter);
    auto* controls = new QHBoxLayout(rest);
    controls->setContentsMargins(4, 0, 0, 0);
    btnSearch = new QToolButton(rest);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setText(tr("F&ind"));
    btnSearch->setIcon(ThemeIcon(QStringLiteral("actions/edit-find")));
    btnSearch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSearch->setAutoRaise(true);
    controls->addWidget(btnSearch);
    cbMatchCase = new QCheckBox(tr("&Match case"), rest);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    controls->addWidget(cbMatchCase);
    lblMatches = new QLabel(rest);
    lblMatches->setObjectName(QStringLiteral("lblMatches"));
    lblMatches->setAccessibleName(tr("Matches"));
    controls->addWidget(lblMatches);
    controls->addStretch(1);
    layout->addWidget(m_splitter);
    SetBoxWidth(m_boxWidth);
    // The 4 makes up for the layout's margins of 2 above and 2 below the box.
    setFixedHeight(cbFind->sizeHint().height() + 4 + 1);
    hide();
    btnSearch->setToolTip(tr("Find the items one by one (F3)"));
    connect(btnSearch, &QToolButton::clicked, this,
            [this] { emit SearchRequested(Text(), MatchCase()); });
    // The editable combo hands its keys to the line edit directly: the combo
    // is where they can be seen first.
    cbFind->installEventFilter(this);
    connect(cbFind, &QComboBox::editTextChanged, this,
            [this](const QString& text) { emit FilterChanged(text, MatchCase()); });
    // With an empty box there is no filter to renew, so the change of case is not announced.
    connect(cbMatchCase, &QCheckBox::toggled, this, [this](bool matchCase) {
        if (!Text().isEmpty())
            emit FilterChanged(Text(), matchCase);
    });
    // Follows the handle only: resizing the window may change the box, but not the width that
    // BoxWidth reports.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_boxWidth = m_box->width(); });
}

QString TSearchPanel::Text() const
{
    return cbFind->currentText();
}

bool TSearchPanel::MatchCase() const
{
    return cbMatchCase->isChecked();
}

void TSearchPanel::SetBoxWidth(int width)
{
    m_boxWidth = width;
    // The splitter shares out its real width in proportion to these sizes: 208 and 400 in a
    // splitter about 1216 wide give the box some 416.
    m_splitter->setSizes({width, 400});
}

void TSearchPanel::ShowMatchCount(int count)
{
    // Zero and one have texts of their own; larger counts are grouped as the locale does, such as
    // "1,234 matches" in English.
    if (count < 0)
        lblMatches->clear();
    else if (count == 0)
        lblMatches->setText(tr("No match"));
    else if (count == 1)
        lblMatches->setText(tr("1 match"));
    else
        lblMatches->setText(tr("%1 matches").arg(QLocale().toString(count)));
}

void TSearchPanel::ClearText()
{
    // Silences the combo's editTextChanged, which would otherwise emit FilterChanged; the line
    // edit inside still takes the new text.
    const QSignalBlocker quiet(cbFind);
    cbFind->setEditText(QString());
    ShowMatchCount(-1);
}

bool TSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    // While the drop-down list is open its keys are left alone, so Enter and Esc act on the list.
    // Returning true below keeps a handled key from the combo.
    if (watched == cbFind && event->type() == QEvent::KeyPress && !cbFind->view()->isVisible()) {
        const auto* press = static_cast<QKeyEvent*>(event);
        switch (press->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit FirstMatchRequested();
            return true;
        case Qt::Key_F3:
            emit SearchRequested(Text(), MatchCase());
            return true;
        case Qt::Key_Escape:
            // Signals are not blocked here, so a box that held text first emits FilterChanged with
            // an empty text, and Escaped comes after it.
            cbFind->setEditText(QString());
            emit Escaped();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSearchPanel::AddToHistory(const QString& text)
{
    // A text already listed stays where it is, with its old spelling and place.
    for (int i = 0; i < cbFind->count(); ++i) {
        if (cbFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return;
    }
    // The box keeps its text: nothing is filtered anew.
    const QSignalBlocker quiet(cbFind);
    // Makes room before inserting: a list of 11 drops its last entry to 10, and the new one brings
    // it back to 11.
    while (cbFind->count() >= kHistory)
        cbFind->removeItem(cbFind->count() - 1);
    cbFind->insertItem(0, text);
    cbFind->setCurrentIndex(0);
}
