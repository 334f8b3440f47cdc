/*
 * Offers the kinds of new group as radio buttons, each with its description beneath, and hands
 * back the one picked. The constructor makes a button for each entry of GroupKinds() and keeps the
 * pairs in m_choices, which Chosen and Choice then search. ChooseGroupKind runs the dialog modally
 * and turns Cancel into an empty optional, so that a caller can tell it from the Empty kind.
 */
#include "groupkinddialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmGroupKind::TfrmGroupKind(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("New group"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Start the new group from:"), this));
    for (const TGroupKind kind : GroupKinds()) {
        auto* choice = new QRadioButton(GroupKindCaption(kind), this);
        // Numbered before the append, so the first button is Kind0 and the numbers follow the
        // order of GroupKinds().
        choice->setObjectName(QStringLiteral("Kind%1").arg(m_choices.size()));
        // A screen reader gets "Logins" for "&Logins".
        choice->setAccessibleName(QString(GroupKindCaption(kind)).remove(QLatin1Char('&')));
        choice->setAccessibleDescription(GroupKindDescription(kind));
        choice->setToolTip(GroupKindDescription(kind));
        layout->addWidget(choice);
        auto* description = new QLabel(GroupKindDescription(kind), this);
        description->setWordWrap(true);
        description->setIndent(24);
        description->setEnabled(false);
        layout->addWidget(description);
        m_choices.append({kind, choice});
    }
    // The quickest start is the common one.
    m_choices.constFirst().second->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_choices.constFirst().second->setFocus();
}

TGroupKind TfrmGroupKind::Chosen() const
{
    for (const auto& [kind, choice] : m_choices)
        if (choice->isChecked())
            return kind;
    // The constructor checks the first button and radio buttons of one parent exclude each other,
    // so this is only a fallback.
    return TGroupKind::Empty;
}

QRadioButton* TfrmGroupKind::Choice(TGroupKind kind) const
{
    for (const auto& [each, choice] : m_choices)
        if (each == kind)
            return choice;
    return nullptr;
}

std::optional<TGroupKind> ChooseGroupKind(QWidget* parent)
{
    TfrmGroupKind dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}
