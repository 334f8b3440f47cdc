#include "searchpanel.h"

#include "icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

namespace {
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
    controls->addStretch(1);
    layout->addWidget(m_splitter);
    SetBoxWidth(m_boxWidth);
    setFixedHeight(cbFind->sizeHint().height() + 4 + 1);
    hide();
    connect(btnSearch, &QToolButton::clicked, this,
            [this] { emit SearchRequested(Text(), MatchCase()); });
    cbFind->lineEdit()->installEventFilter(this);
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
    m_splitter->setSizes({width, 400});
}

bool TSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cbFind->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit SearchRequested(Text(), MatchCase());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSearchPanel::AddToHistory(const QString& text)
{
    for (int i = 0; i < cbFind->count(); ++i) {
        if (cbFind->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return;
    }
    while (cbFind->count() >= kHistory)
        cbFind->removeItem(cbFind->count() - 1);
    cbFind->insertItem(0, text);
    cbFind->setCurrentIndex(0);
}
