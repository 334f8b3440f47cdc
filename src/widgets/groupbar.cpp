#include "groupbar.h"

#include "labels.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

class THeader : public TGradientLabel
{
public:
    QWidget* content = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && content)
            content->setVisible(!content->isVisible());
    }
};

} // namespace

TGroupBar::TGroupBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
}

QWidget* TGroupBar::AddSection(const QString& name, const QString& caption)
{
    auto* header = new THeader;
    header->setParent(this);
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
    header->content = content;
    const int at = m_layout->count() - 1; // before the stretch
    m_layout->insertWidget(at, header);
    m_layout->insertWidget(at + 1, content);
    return content;
}

QWidget* TGroupBar::Section(const QString& name) const
{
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
    return content && !content->isHidden();
}

void TGroupBar::SetSectionVisible(const QString& name, bool visible)
{
    if (QWidget* header =
            findChild<QWidget*>(name + QStringLiteral("Header"), Qt::FindDirectChildrenOnly))
        header->setVisible(visible);
    SetExpanded(name, visible);
}
