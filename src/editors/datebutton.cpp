#include "datebutton.h"

#include "datetext.h"
#include "icons.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

TDateButton::TDateButton(QLineEdit* editor, QWidget* parent) : QToolButton(parent), m_editor(editor)
{
    setIcon(ThemeIcon(QStringLiteral("mimetypes/x-office-calendar")));
    setAutoRaise(true);
    setAccessibleName(tr("Choose a date"));
    setToolTip(tr("Choose a date (Alt+Down)"));
    // The box keeps the tab order short; the key opens the calendar from it.
    setFocusPolicy(Qt::NoFocus);
    editor->installEventFilter(this);
    connect(this, &QToolButton::clicked, this, &TDateButton::OpenCalendar);
    // Once typed, the box shows the day it read, so "15.03.27" is seen to be
    // 2027; text that is no date stays for the dialog to refuse.
    connect(editor, &QLineEdit::editingFinished, this, [this] {
        if (m_editor->isReadOnly())
            return;
        const QDate read = ParseDateText(m_editor->text());
        if (read.isValid())
            m_editor->setText(QLocale().toString(read, ShortDateFormat()));
    });
}

bool TDateButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
            OpenCalendar();
            // Handled here, so the box itself does not get the key.
            return true;
        }
    }
    return QToolButton::eventFilter(watched, event);
}

void TDateButton::OpenCalendar()
{
    // A read-only box takes no date, and a second popup is not opened over the first.
    if (m_editor->isReadOnly() || m_calendar)
        return;
    auto* popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_calendar = new QCalendarWidget(popup);
    m_calendar->setObjectName(QStringLiteral("DateCalendar"));
    m_calendar->setAccessibleName(tr("Calendar"));
    m_calendar->setGridVisible(true);
    // Text that gives no valid date, such as an empty box, starts the calendar at today.
    const QDate shown = ParseDateText(m_editor->text());
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    layout->addWidget(m_calendar);
    // Enter or a click takes the day; Esc closes the popup and keeps the box.
    connect(m_calendar, &QCalendarWidget::activated, this, &TDateButton::Choose);
    connect(m_calendar, &QCalendarWidget::clicked, this, &TDateButton::Choose);
    // Runs however the popup was closed, so the button can open a new one and typing goes on in
    // the box.
    connect(popup, &QObject::destroyed, this, [this] {
        m_calendar = nullptr;
        m_editor->setFocus();
    });
    popup->adjustSize();
    // The popup's top left corner meets the box's bottom left: a box 24 pixels high at (100, 200)
    // puts it at (100, 224).
    popup->move(m_editor->mapToGlobal(QPoint(0, m_editor->height())));
    popup->show();
    m_calendar->setFocus();
}

void TDateButton::Choose(const QDate& date)
{
    m_editor->setText(QLocale().toString(date, ShortDateFormat()));
    if (m_calendar)
        m_calendar->window()->close();
}
