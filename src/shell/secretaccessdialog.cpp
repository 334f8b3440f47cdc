#include "secretaccessdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSecretAccess::TfrmSecretAccess(const QString& program, const QString& details,
                                   const QString& label, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSecretAccess"));
    setWindowTitle(tr("Password wanted"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(tr("%1 wants the password of '%2'.").arg(program, label), this);
    question->setObjectName(QStringLiteral("lblQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    layout->addWidget(question);
    auto* where = new QLabel(details, this);
    where->setObjectName(QStringLiteral("lblProgram"));
    where->setTextFormat(Qt::PlainText);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    auto* buttons = new QDialogButtonBox(this);
    btnAllowOnce = buttons->addButton(tr("Allow &once"), QDialogButtonBox::AcceptRole);
    btnAllowOnce->setObjectName(QStringLiteral("btnAllowOnce"));
    btnAllowAlways =
        buttons->addButton(tr("Allow &always for this program"), QDialogButtonBox::AcceptRole);
    btnAllowAlways->setObjectName(QStringLiteral("btnAllowAlways"));
    btnDeny = buttons->addButton(tr("&Deny"), QDialogButtonBox::RejectRole);
    btnDeny->setObjectName(QStringLiteral("btnDeny"));
    // Enter or Escape without a choice gives nothing away.
    btnDeny->setDefault(true);
    btnDeny->setFocus();
    layout->addWidget(buttons);
    connect(btnAllowOnce, &QPushButton::clicked, this, [this] {
        m_answer = TAnswer::Once;
        accept();
    });
    connect(btnAllowAlways, &QPushButton::clicked, this, [this] {
        m_answer = TAnswer::Always;
        accept();
    });
    connect(btnDeny, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(btnDeny, btnAllowOnce);
    setTabOrder(btnAllowOnce, btnAllowAlways);
}
