// widgets-gallery: every widget of the program and one dialog of each kind,
// for a person to look at. "--balloon" opens a balloon at once.
#include "versioninfo.h"
#include "flatbutton.h"
#include "labels.h"
#include "msgdialog.h"
#include "urlview.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Builds a strip with fixed colours and minimum size, so that the samples differ only in caption,
// fill direction and what the caller sets afterwards. The parent owns the label.
TGradientLabel* Strip(const QString& caption, TFillDirection direction, QWidget* parent)
{
    auto* label = new TGradientLabel(parent);
    label->SetCaption(caption);
    label->SetDirection(direction);
    label->SetBeginColor(QColor(30, 60, 140));
    label->SetEndColor(QColor(220, 230, 250));
    label->setMinimumSize(300, 24);
    return label;
}

} // namespace

// Builds the window from top to bottom in the order of the addWidget calls, then runs the event
// loop. The widgets are children of `window` and go with it; `window` is declared after `app`, so
// it is destroyed first, as Qt requires of widgets.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Strova widgets"));
    // Set before any button can be clicked, so the dialogs opened below already have their owner.
    SetMessageDialogOwner(&window);
    auto* layout = new QVBoxLayout(&window);

    layout->addWidget(Strip(QStringLiteral("Groups"), fdLeftToRight, &window));
    layout->addWidget(Strip(QStringLiteral("Actions"), fdRightToLeft, &window));
    auto* disabled = Strip(QStringLiteral("Disabled strip"), fdTopToBottom, &window);
    disabled->setEnabled(false);
    layout->addWidget(disabled);

    auto* link = new TLinkLabel(&window);
    link->setText(QStringLiteral("https://strova.example/help"));
    // The target is kept apart from the shown text, so it is set as well; here both are the same.
    link->Link = link->text();
    layout->addWidget(link);

    auto* buttons = new QGridLayout;
    const QString captions[] = {QStringLiteral("Error"), QStringLiteral("Warning"),
                                QStringLiteral("Information"), QStringLiteral("Question")};
    for (int i = 0; i < 4; ++i) {
        auto* button = new TFlatButton(&window);
        button->setText(captions[i]);
        // Alternates the shapes: Error and Information are square, Warning and Question are round.
        button->SetShape(i % 2 ? fbsRoundRect : fbsRect);
        button->setMinimumSize(110, 26);
        buttons->addWidget(button, 0, i);
        // Captures i by value, since the loop variable is gone by the time of a click.
        QObject::connect(button, &QPushButton::clicked, [i] {
            const QString text =
                QStringLiteral("This is how the program says something worth knowing.");
            switch (i) {
            case 0:
                ErrorDialog(text);
                break;
            case 1:
                WarningDialog(text);
                break;
            case 2:
                InfoDialog(text);
                break;
            // Only i = 3, the Question button, gets here.
            default:
                ConfirmDialog(QStringLiteral("Do you want to go on?"));
                break;
            }
        });
    }
    layout->addLayout(buttons);

    auto* edit = new QLineEdit(&window);
    edit->setPlaceholderText(QStringLiteral("A field that a balloon points at"));
    layout->addWidget(edit);
    auto* balloon = new TFlatButton(&window);
    balloon->setText(QStringLiteral("Balloon"));
    balloon->SetShape(fbsRoundRect);
    balloon->setMinimumHeight(26);
    layout->addWidget(balloon);
    // Shows the error with a control and an offset passed along, unlike the Error button above,
    // which passes the text alone. `edit` is captured as a pointer and lives as long as the
    // window.
    QObject::connect(balloon, &QPushButton::clicked, [edit] {
        ErrorDialog(QStringLiteral("The length must be a number from 4 to 64."), edit, 20, -5);
    });

    auto* card = new TRichEditURL(&window);
    // The sample holds a web address and a mail address between plain words, so both kinds can be
    // tried.
    card->setPlainText(
        QStringLiteral("Login: me\nWeb: https://bank.example/login\nMail: help@bank.example"));
    layout->addWidget(card);
    auto* clicked = new QLabel(&window);
    layout->addWidget(clicked);
    // The label is the connection's context object, so the connection ends if the label is
    // destroyed.
    QObject::connect(card, &TRichEditURL::OnURLClick, clicked, [clicked](const QString& url) {
        clicked->setText(QStringLiteral("Clicked: ") + url);
    });

    TVersionInfo version;
    // The file name comes first, as the product name and version shown below are asked of this
    // object; the file is the running gallery itself.
    version.SetFileName(QCoreApplication::applicationFilePath());
    layout->addWidget(new QLabel(
        QStringLiteral("%1 %2").arg(version.ProductName(), version.FileVersion()), &window));

    window.resize(520, 480);
    window.move(40, 300);
    window.show();
    // The timer can fire only once exec() runs, so the window has been shown by then. It clicks
    // the real button and thus takes the same path as a user's click.
    if (app.arguments().contains(QStringLiteral("--balloon")))
        QTimer::singleShot(300, balloon, &QPushButton::click);
    return app.exec();
}
