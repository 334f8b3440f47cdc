/*
 * Builds a centred column of icon, heading, explanation and two buttons. The panel opens nothing
 * itself: clicks are passed on as NewRequested and OpenRequested for its owner to act on. The
 * buttons are public members, so the owner can reach them directly too.
 */
#include "welcomepanel.h"

#include "icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TWelcomePanel::TWelcomePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WelcomePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    // Together with the stretch of 2 at the end this puts the column above the middle: of 300
    // spare pixels, 100 go above and 200 below.
    layout->addStretch(1);
    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    auto* heading = new QLabel(tr("No database is open"), this);
    heading->setObjectName(QStringLiteral("lblWelcome"));
    QFont bigger = heading->font();
    // The heading grows from the font in use, so 10 points become 14.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    heading->setFont(bigger);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto* text = new QLabel(tr("Strova keeps your logins, passwords, account and card numbers, "
                               "notes and files in encrypted database files. Create one, or "
                               "open one you have."),
                            this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addSpacing(12);
    btnNew = new QPushButton(ThemeIcon(QStringLiteral("actions/document-new")),
                             tr("&New database..."), this);
    btnNew->setObjectName(QStringLiteral("btnWelcomeNew"));
    btnOpen = new QPushButton(ThemeIcon(QStringLiteral("actions/document-open")),
                              tr("&Open database..."), this);
    btnOpen->setObjectName(QStringLiteral("btnWelcomeOpen"));
    for (QPushButton* button : {btnNew, btnOpen}) {
        // The shared minimum keeps the buttons equally wide unless a longer caption needs more
        // room.
        button->setMinimumWidth(200);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(2);
    connect(btnNew, &QPushButton::clicked, this, &TWelcomePanel::NewRequested);
    connect(btnOpen, &QPushButton::clicked, this, &TWelcomePanel::OpenRequested);
}
