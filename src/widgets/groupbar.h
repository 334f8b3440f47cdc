#pragma once

#include <QWidget>

class QVBoxLayout;
class TGradientLabel;

// A side bar of sections whose headers collapse and expand their contents.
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

private:
    QVBoxLayout* m_layout;
};
