#include "quickcopies.h"

#include "clipboard.h"
#include "fieldroles.h"
#include "model.h"
#include "shellopen.h"
#include "totp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {

// An item without a group, or a position outside the group's fields, gives an empty name.
QString FieldName(const TItemObject& item, int position)
{
    const TGroupObject* group = item.Group;
    return group && position >= 0 && position < group->Fields.Count()
               ? FromStored(group->Fields[position]->Name)
               : QString();
}

// A field's name within a menu caption, its ampersands kept as text.
QString Caption(const QString& pattern, const QString& name)
{
    // replace() edits in place, hence the copy. "R&D" becomes "R&&D", which a menu shows as "R&D"
    // instead of underlining the D.
    QString plain = name;
    return pattern.arg(plain.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

} // namespace

TQuickCopies::TQuickCopies(std::function<TItemObject*()> item, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_secretWords(DefaultSecretWords())
{
    auto make = [this](const char* name, const QString& caption, const QKeySequence& key) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return action;
    };
    CopySecret = make("acCopySecret", tr("Copy &password"), QKeySequence(tr("Ctrl+Shift+C")));
    CopyLogin = make("acCopyLogin", tr("Copy &user name"), QKeySequence(tr("Ctrl+B")));
    CopyAddress = make("acCopyAddress", tr("Copy &web address"), QKeySequence(tr("Ctrl+U")));
    OpenAddress = make("acOpenAddress", tr("Open web a&ddress"), QKeySequence(tr("Ctrl+Shift+U")));
    CopyCode = make("acCopyCode", tr("Copy one-&time code"), QKeySequence(tr("Ctrl+T")));
    ShowCodeQr =
        make("acShowCodeQr", tr("Show one-time code as &QR..."), QKeySequence(tr("Ctrl+Shift+T")));
    connect(CopySecret, &QAction::triggered, this,
            [this] { Copy([](const TQuickValues& found) { return found.secret; }); });
    connect(CopyLogin, &QAction::triggered, this,
            [this] { Copy([](const TQuickValues& found) { return found.login; }); });
    connect(CopyAddress, &QAction::triggered, this,
            [this] { Copy([](const TQuickValues& found) { return found.address; }); });
    connect(OpenAddress, &QAction::triggered, this, [this] {
        const TItemObject* item = m_item();
        if (!item)
            return;
        const int at = FindQuickValues(*item, m_secretWords).address;
        if (at < 0 || !ShellOpen(WebAddressOf(item->Values[at]->GetAsText()).toString()))
            QApplication::beep();
    });
    connect(CopyCode, &QAction::triggered, this, &TQuickCopies::CopyCurrentCode);
    connect(ShowCodeQr, &QAction::triggered, this, &TQuickCopies::AskQrCode);
}

std::optional<std::pair<int, TOtpSettings>> TQuickCopies::CodeSettings()
{
    const TItemObject* item = m_item();
    const int at = item ? FindQuickValues(*item, m_secretWords).code : -1;
    if (at < 0) {
        QApplication::beep();
        return std::nullopt;
    }
    TOtpReading reading = ReadOtpSettings(item->Values[at]->GetAsText());
    if (!reading.settings) {
        emit Refused(reading.error);
        return std::nullopt;
    }
    return std::pair{at, std::move(*reading.settings)};
}

void TQuickCopies::AskQrCode()
{
    std::optional<std::pair<int, TOtpSettings>> found = CodeSettings();
    if (!found)
        return;
    const TItemObject& item = *m_item();
    const QString name = item.Values.Count() > 0 ? item.Values[0]->GetAsText() : QString();
    // An app lists a code under its account: a bare seed takes the item's name.
    if (found->second.account.isEmpty())
        found->second.account = name;
    emit QrCodeAsked(found->second.Uri(), name);
}

void TQuickCopies::CopyCurrentCode()
{
    const std::optional<std::pair<int, TOtpSettings>> found = CodeSettings();
    if (!found)
        return;
    // Made now, so that it has the whole of its time left that it can.
    CopySecretText(totp::Code(found->second, totp::Now()));
    emit Copied(FieldName(*m_item(), found->first));
}

void TQuickCopies::ListenIn(QWidget* widget)
{
    widget->addActions({CopySecret, CopyLogin, CopyAddress, OpenAddress, CopyCode, ShowCodeQr});
}

void TQuickCopies::AddTo(QMenu* menu)
{
    menu->addActions({CopySecret, CopyLogin, CopyAddress, OpenAddress, CopyCode, ShowCodeQr});
    connect(menu, &QMenu::aboutToShow, this, &TQuickCopies::Update);
    // The keys stay live for whichever item is in view next.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        for (QAction* action :
             {CopySecret, CopyLogin, CopyAddress, OpenAddress, CopyCode, ShowCodeQr})
            action->setEnabled(true);
    });
}

void TQuickCopies::Update()
{
    const TItemObject* item = m_item();
    const TQuickValues found = item ? FindQuickValues(*item, m_secretWords) : TQuickValues();
    CopySecret->setEnabled(found.secret >= 0);
    CopyLogin->setEnabled(found.login >= 0);
    CopyAddress->setEnabled(found.address >= 0);
    OpenAddress->setEnabled(found.address >= 0);
    CopyCode->setEnabled(found.code >= 0);
    ShowCodeQr->setEnabled(found.code >= 0);
    CopySecret->setText(found.secret >= 0 ? Caption(tr("Copy %1"), FieldName(*item, found.secret))
                                          : tr("Copy &password"));
    CopyLogin->setText(found.login >= 0 ? Caption(tr("Copy %1"), FieldName(*item, found.login))
                                        : tr("Copy &user name"));
}

void TQuickCopies::Copy(int (*pick)(const TQuickValues&))
{
    const TItemObject* item = m_item();
    if (!item)
        return;
    const int at = pick(FindQuickValues(*item, m_secretWords));
    if (at < 0) {
        QApplication::beep();
        return;
    }
    CopySecretText(item->Values[at]->GetAsText());
    emit Copied(FieldName(*item, at));
}
