/*
 * Stacks sections in a vertical layout, each a header followed by its content. The widgets' object
 * names are the only register of sections: the content carries the section's name and the header
 * that name plus "Header", and lookups go through findChild. A click or key on a header ends in
 * Toggle, which asks CanExpand and reports the change; SetExpanded and SetSectionVisible do
 * neither.
 */
#include "groupbar.h"

#include "labels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A header knows its section by name only. AddSection must set `bar` before events arrive, since
// the handlers use it unchecked; the bar is also the parent and so outlives the header.
class THeader : public TGradientLabel
{
public:
    TGroupBar* bar = nullptr;
    QString name;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            bar->Toggle(name);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
            bar->Toggle(name);
        else
            TGradientLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The dotted frame depends on the focus, so gaining or losing it needs a repaint.
        update();
        TGradientLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        TGradientLabel::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first; otherwise its strip would cover the focus frame.
        TGradientLabel::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(1, 1, -2, -2));
        }
    }
};

} // namespace

TGroupBar::TGroupBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(2);
    // The stretch stays last and takes the spare height, which keeps the sections together at the
    // top.
    m_layout->addStretch(1);
}

// Names must be unique, and none may equal another one plus "Header", or a lookup could return the
// wrong widget.
QWidget* TGroupBar::AddSection(const QString& name, const QString& caption)
{
    auto* header = new THeader;
    header->setParent(this);
    header->bar = this;
    header->name = name;
    // Tab reaches the header, but a mouse click does not move the focus to it.
    header->setFocusPolicy(Qt::TabFocus);
    header->setAccessibleName(caption);
    header->setObjectName(name + QStringLiteral("Header"));
    header->SetCaption(caption);
    header->SetBeginColor(kHeaderBeginColor);
    header->SetEndColor(kHeaderEndColor);
    header->setFixedHeight(22);
    header->setCursor(Qt::PointingHandCursor);
    QPalette white = header->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(white);
    auto* content = new QWidget(this);
    content->setObjectName(name);
    // With only the stretch present the count is 1, so the header goes to 0 and the content to 1;
    // the next section starts at 2.
    const int at = m_layout->count() - 1; // before the stretch
    m_layout->insertWidget(at, header);
    m_layout->insertWidget(at + 1, content);
    return content;
}

QWidget* TGroupBar::Section(const QString& name) const
{
    // Searching direct children only keeps widgets inside a section's content from being found by
    // the same name. Null for an unknown name.
    return findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void TGroupBar::SetExpanded(const QString& name, bool expanded)
{
    if (QWidget* content = Section(name))
        content->setVisible(expanded);
}

bool TGroupBar::IsExpanded(const QString& name) const
{
    const QWidget* content = Section(name);
    // isHidden rather than !isVisible: an open section still counts as open while the bar itself
    // is out of sight.
    return content && !content->isHidden();
}

void TGroupBar::Toggle(const QString& name)
{
    QWidget* content = Section(name);
    if (!content)
        return;
    const bool expand = content->isHidden();
    // Only opening can be refused; closing is not asked about, and without a CanExpand every
    // section may open.
    if (expand && CanExpand && !CanExpand(name))
        return;
    content->setVisible(expand);
    emit SectionToggled(name, expand);
}

void TGroupBar::SetSectionVisible(const QString& name, bool visible)
{
    if (QWidget* header =
            findChild<QWidget*>(name + QStringLiteral("Header"), Qt::FindDirectChildrenOnly))
        header->setVisible(visible);
    // Showing a section also opens it, even if it was closed before it was hidden.
    SetExpanded(name, visible);
}
