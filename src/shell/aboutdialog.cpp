/*
 * Builds a small dialog with the program icon on the left and, on the right, a column of labels,
 * two clickable links and an OK button. Two free functions turn the raw version and kernel strings
 * into display text, and the constructor calls them once, so the labels don't follow later
 * changes. The widgets are children of the dialog and are deleted with it.
 */
#include "aboutdialog.h"

#include "icons.h"
#include "labels.h"
#include "shellopen.h"
#include "weblinks.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

QString VersionText(const QString& fileVersion)
{
    const qsizetype first = fileVersion.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : fileVersion.indexOf(QLatin1Char('.'), first + 1);
    const QString version = second < 0 ? fileVersion : fileVersion.left(second);
    const QString build = second < 0 ? QString() : fileVersion.mid(second + 1);
    return QObject::tr("Version %1 (Build %2)").arg(version, build);
}

QString SystemText(const QString& kernelVersion, const QString& distribution)
{
    // Only the leading numbers count: "6.1.0-18-amd64" gives 6, 1 and 0. A missing third number,
    // or no match at all, leaves empty captures, which toInt() turns into 0.
    const QRegularExpressionMatch numbers =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(kernelVersion);
    const int major = numbers.captured(1).toInt();
    const int minor = numbers.captured(2).toInt();
    const int build = numbers.captured(3).toInt();
    if (distribution.isEmpty())
        return QStringLiteral("Linux %1.%2 (Build %3)").arg(major).arg(minor).arg(build);
    // The distribution goes in last, so a "%1" inside its name would not be replaced by a later
    // arg().
    return QStringLiteral("Linux %1.%2 (Build %3: %4)")
        .arg(major)
        .arg(minor)
        .arg(build)
        .arg(distribution);
}

TfrmAbout::TfrmAbout(const QString& fileVersion, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About") + QLatin1Char(' ') + QApplication::applicationName());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The palette's paper and its ink: white on a light desktop.
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IcoImage"));
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);

    // Has no parent yet; addLayout() below hands it to the outer layout.
    auto* text = new QVBoxLayout;
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(QApplication::applicationName()), this);
    text->addWidget(name);
    lblVersion = new QLabel(VersionText(fileVersion), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    text->addWidget(lblVersion);
    OS = new QLabel(SystemText(QSysInfo::kernelVersion(), QSysInfo::prettyProductName()), this);
    OS->setObjectName(QStringLiteral("OS"));
    OS->setWordWrap(true);
    text->addWidget(OS);
    LinkLabel3 = new TLinkLabel(this);
    LinkLabel3->setObjectName(QStringLiteral("LinkLabel3"));
    LinkLabel3->Link = QString::fromLatin1(kHomePage);
    LinkLabel3->setText(LinkLabel3->Link);
    LinkLabel2 = new TLinkLabel(this);
    LinkLabel2->setObjectName(QStringLiteral("LinkLabel2"));
    LinkLabel2->Link = QString::fromLatin1(kSupportMail);
    LinkLabel2->setText(LinkLabel2->Link);
    text->addWidget(LinkLabel3);
    text->addWidget(LinkLabel2);
    connect(LinkLabel3, &TLinkLabel::clicked, this, [this] { ShellOpen(LinkLabel3->Link); });
    // Copies fileVersion, since the reference may be gone by the time of the click. The link
    // itself is read at the click.
    connect(LinkLabel2, &TLinkLabel::clicked, this, [this, fileVersion] {
        SendMailTo(LinkLabel2->Link, QApplication::applicationName() +
                                         QStringLiteral(" (version %1)").arg(fileVersion));
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus(); // not the first link
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Takes up spare height, keeping the button at the bottom.
    text->addStretch(1);
    text->addWidget(buttons);
    layout->addLayout(text, 1);
}
