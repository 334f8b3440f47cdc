#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The common task bar: sections with a gradient header that opens and closes
// the content under it, by mouse (a click on the header) or keyboard (Tab to
// the header, then Space or Enter).
class TGroupBar : public QWidget
{
    Q_OBJECT

public:
    explicit TGroupBar(QWidget* parent = nullptr);

    // Adds a section and returns its content area (for the caller to fill).
    QWidget* AddSection(const QString& name, const QString& caption);
    QWidget* Section(const QString& name) const;
    void SetExpanded(const QString& name, bool expanded);
    bool IsExpanded(const QString& name) const;
    void SetSectionVisible(const QString& name, bool visible);
    // What the user's click or key asks for: open or close the section.
    void Toggle(const QString& name);

    // Asked before the user opens a section; false keeps it closed.
    std::function<bool(const QString& name)> CanExpand;

signals:
    // The user opened or closed a section.
    void SectionToggled(const QString& name, bool expanded);

private:
    QVBoxLayout* m_layout;
};
