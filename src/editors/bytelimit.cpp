/*
 * Holds a box's text to a number of UTF-8 bytes. A line edit refuses the change through a
 * validator, while a text box is set back to the last text that fitted; both then queue the same
 * balloon.
 */
#include "bytelimit.h"

#include "msgdialog.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace {

class TByteValidator : public QValidator
{
public:
    TByteValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    // Bytes count, not characters: with a limit of 4, "éé" (4 bytes) passes and "ééa" (5) is
    // Invalid, which makes the line edit drop the change and emit inputRejected.
    State validate(QString& text, int&) const override
    {
        return text.toUtf8().size() <= m_maxBytes ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

QString TooLong(int maxBytes)
{
    return QCoreApplication::translate("Editors", "This text can hold at most %1 bytes.")
        .arg(maxBytes);
}

// Said once the refused keystroke is over, not inside the box's own event.
void SayTooLong(QWidget* edit, int maxBytes)
{
    QPointer<QWidget> at(edit);
    QTimer::singleShot(0, edit, [at, maxBytes] {
        if (at && at->isVisible())
            WarningDialog(TooLong(maxBytes), at, 20, -5);
    });
}

} // namespace

void LimitBytes(QLineEdit* edit, int maxBytes)
{
    edit->setValidator(new TByteValidator(maxBytes, edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit,
                     [edit, maxBytes] { SayTooLong(edit, maxBytes); });
}

void LimitBytes(QPlainTextEdit* edit, int maxBytes)
{
    // A text box has no validator: a change that goes beyond is taken back.
    auto last = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxBytes, last] {
        const QString now = edit->toPlainText();
        if (now.toUtf8().size() <= maxBytes) {
            *last = now;
            return;
        }
        // The restored text may be shorter than the refused one, so the caret is held within it.
        const int caret = std::min<int>(edit->textCursor().position(), int(last->size()));
        // Without this, setPlainText() would emit textChanged and enter this handler again.
        const QSignalBlocker quiet(edit);
        edit->setPlainText(*last);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(caret);
        edit->setTextCursor(cursor);
        SayTooLong(edit, maxBytes);
    });
}
