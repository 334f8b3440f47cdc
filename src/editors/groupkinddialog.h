#pragma once

#include "groupkinds.h"

#include <QDialog>
#include <QList>

#include <optional>

class QRadioButton;

// Asks what a new group starts from: one of the kinds, or Empty for the
// group dialog as it always was.
class TfrmGroupKind : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGroupKind(QWidget* parent = nullptr);

    TGroupKind Chosen() const;
    // The choice for `kind` (its object name is "Kind" and its position).
    QRadioButton* Choice(TGroupKind kind) const;

private:
    QList<QPair<TGroupKind, QRadioButton*>> m_choices;
};

// The chosen kind; none after Cancel.
std::optional<TGroupKind> ChooseGroupKind(QWidget* parent);
