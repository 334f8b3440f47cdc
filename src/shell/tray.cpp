/*
 * Puts an icon in the desktop's notification area, swaps its picture between a normal and a locked
 * one, and hangs a menu of the window's commands on it. The constructor builds both pictures and
 * the menu once; after that the setters change only what is shown, and UpdateMenu has to run
 * before the menu is seen, since it decides which of Lock and Unlock appears. Whether a tray
 * exists is answered for the whole process, not per icon.
 */
#include "tray.h"

#include "commandtable.h"
#include "libraryicon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QSystemTrayIcon>

namespace {

// While this is empty, Available asks the desktop anew at each call.
std::optional<bool> availableSaid;

// The database icon the library carries; the locked image adds a padlock.
QIcon Images(const QString& libraryFile, bool locked)
{
    QIcon icon;
    for (const QByteArray& png : ReadLibraryIcons(libraryFile)) {
        QPixmap picture;
        if (!picture.loadFromData(png, "PNG"))
            continue;
        if (locked) {
            // The painter ends with this block, so the drawing is finished before the picture goes
            // into the icon.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // The padlock is placed in fractions of the width, so it scales with each picture: at
            // 100 pixels its body starts at 50, 58 and measures 40 by 34.
            const qreal s = picture.width();
            painter.setPen(QPen(QColor(40, 40, 40), s / 16));
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, so 180 * 16 draws the upper half
            // circle.
            painter.drawArc(QRectF(s * 0.55, s * 0.42, s * 0.3, s * 0.3), 0, 180 * 16);
            painter.setBrush(QColor(200, 40, 40));
            painter.drawRect(QRectF(s * 0.5, s * 0.58, s * 0.4, s * 0.34));
        }
        icon.addPixmap(picture);
    }
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(locked ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_DriveHDIcon);
    return icon;
}

} // namespace

TTrayIcon::TTrayIcon(const QString& libraryFile, TCommandTable& commands, QObject* parent)
    : QObject(parent), m_menu(new QMenu), m_icon(new QSystemTrayIcon(this))
{
    m_images[0] = Images(libraryFile, false);
    m_images[1] = Images(libraryFile, true);
    m_icon->setIcon(m_images[0]);
    auto add = [&](TCommand command, const char* name, const QString& caption) {
        return commands.AddEntry(*m_menu, command, name, caption);
    };
    m_about = add(TCommand::About, "pmiAbout", tr("About ") + QApplication::applicationName());
    m_menu->addSeparator();
    m_menu->addAction(commands.Action(TCommand::GeneratorDialog));
    add(TCommand::SafelyDelete, "pmiReliablydeletefile", tr("Complete file removal..."));
    add(TCommand::ClearClipboard, "pmiClearclipboard", tr("Clear clipboard"));
    m_menu->addSeparator();
    add(TCommand::Options, "pmiOptions", tr("Options..."));
    m_menu->addSeparator();
    m_menu->addAction(commands.Action(TCommand::Restore));
    m_lock = add(TCommand::Lock, "pmiLock", tr("Lock"));
    // This is the command's own action, so hiding it in UpdateMenu also hides it wherever else the
    // same action was added.
    m_unlock = commands.Action(TCommand::Unlock);
    m_menu->addAction(m_unlock);
    m_menu->addSeparator();
    add(TCommand::Exit, "Exit1", tr("Exit"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit activated();
            });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::activated);
}

TTrayIcon::~TTrayIcon()
{
    // A menu has no widget parent here.
    delete m_menu;
}

bool TTrayIcon::Available()
{
    return availableSaid.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TTrayIcon::SetAvailable(std::optional<bool> available)
{
    availableSaid = available;
}

void TTrayIcon::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_icon->setVisible(enabled);
}

void TTrayIcon::SetImage(int index)
{
    m_image = index;
    // An index other than 1 shows the normal image, though Image() still returns the number as
    // given.
    m_icon->setIcon(m_images[index == 1 ? 1 : 0]);
}

void TTrayIcon::SetHint(const QString& hint)
{
    m_icon->setToolTip(hint);
}

QString TTrayIcon::Hint() const
{
    return m_icon->toolTip();
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text, int milliseconds)
{
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, milliseconds);
}

void TTrayIcon::UpdateMenu(bool locked, bool databaseOpen, bool hasPassword)
{
    m_about->setText(tr("About ") + QApplication::applicationName());
    m_unlock->setVisible(locked);
    // An unprotected database could never be unlocked again.
    m_lock->setVisible(!locked && databaseOpen && hasPassword);
}
