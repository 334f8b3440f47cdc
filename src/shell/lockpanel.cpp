/*
 * Builds the unlock form and passes a typed password on to whoever listens. The form decides
 * nothing itself: RequestUnlock emits the text with UnlockRequested, and the receiver answers by
 * calling Refuse or by taking the form off view. Prepare resets the form before a lock and can
 * also wipe it afterwards, as it empties the title, the refusal and the box together.
 */
#include "lockpanel.h"

#include "icons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLockPanel::TLockPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LockPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    // One part of the spare height goes above and two below, so the form sits somewhat over the
    // middle: with 300 pixels to spare, 100 lie on top.
    layout->addStretch(1);
    auto* picture = new QLabel(this);
    picture->setPixmap(ThemeIcon(QStringLiteral("actions/system-lock-screen")).pixmap(48, 48));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblLockedTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setWordWrap(true);
    QFont bigger = lblTitle->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    lblTitle->setFont(bigger);
    lblTitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(lblTitle);
    auto* text = new QLabel(tr("The database is locked. Type its password to unlock it."), this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addSpacing(12);

    auto* form = new QFormLayout;
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edUnlockPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setAccessibleName(tr("Password"));
    edPassword->setMinimumWidth(240);
    form->addRow(tr("&Password:"), edPassword);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(form);
    centred->addStretch(1);
    layout->addLayout(centred);

    lblRefused = new QLabel(this);
    lblRefused->setObjectName(QStringLiteral("lblUnlockRefused"));
    lblRefused->setAlignment(Qt::AlignHCenter);
    lblRefused->setWordWrap(true);
    QFont bold = lblRefused->font();
    bold.setBold(true);
    lblRefused->setFont(bold);
    // Hidden from the start, so a refusal takes up room once Refuse shows it.
    lblRefused->hide();
    layout->addWidget(lblRefused);

    btnUnlock = new QPushButton(ThemeIcon(QStringLiteral("actions/system-lock-screen")),
                                tr("&Unlock"), this);
    btnUnlock->setObjectName(QStringLiteral("btnUnlock"));
    btnCloseDatabase = new QPushButton(tr("&Close database"), this);
    btnCloseDatabase->setObjectName(QStringLiteral("btnCloseDatabase"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnUnlock);
    buttons->addWidget(btnCloseDatabase);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(2);
    setTabOrder(edPassword, btnUnlock);
    setTabOrder(btnUnlock, btnCloseDatabase);

    // Enter in the box and the button share one path, so both clear the box the same way.
    connect(edPassword, &QLineEdit::returnPressed, this, &TLockPanel::RequestUnlock);
    connect(btnUnlock, &QPushButton::clicked, this, &TLockPanel::RequestUnlock);
    connect(btnCloseDatabase, &QPushButton::clicked, this, &TLockPanel::CloseRequested);
}

void TLockPanel::Prepare(const QString& title)
{
    lblTitle->setText(title);
    // A refusal left from an earlier lock would otherwise greet the next one.
    lblRefused->clear();
    lblRefused->hide();
    edPassword->clear();
    edPassword->setFocus();
}

void TLockPanel::Refuse()
{
    lblRefused->setText(tr("Wrong password! Try again."));
    lblRefused->show();
    edPassword->clear();
    edPassword->setFocus();
}

void TLockPanel::RequestUnlock()
{
    // The text is copied before the box is cleared. It may also be empty, and goes out as it is.
    const QString password = edPassword->text();
    // The box lets go of the text at once; the session checks it.
    edPassword->clear();
    emit UnlockRequested(password);
}
