#pragma once

#include <QToolButton>

class QCalendarWidget;
class QLineEdit;

// The calendar button beside a date box: it opens a month to pick the day
// from, and the chosen day is written into the box as dates are shown.
// Alt+Down in the box opens it too. When editing ends, the box shows the
// date it holds in that form, the whole year included.
class TDateButton : public QToolButton
{
    Q_OBJECT

public:
    TDateButton(QLineEdit* editor, QWidget* parent);

    void OpenCalendar();
    // The open calendar, while it is open.
    QCalendarWidget* Calendar() const { return m_calendar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(const QDate& date);

    QLineEdit* m_editor;
    QCalendarWidget* m_calendar = nullptr;
};
