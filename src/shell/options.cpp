// The main window's options: the dialog, the settings it writes, and the
// timed options (clipboard clearing, the idle lock).
#include "main.h"

#include "autopastecontroller.h"
#include "clipboard.h"
#include "databasesession.h"
#include "model.h"
#include "optionsdialog.h"
#include "settings.h"
#include "tray.h"

#include <QAction>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

void TfrmStrova::WireOptions()
{
    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName(QStringLiteral("IdleTimer"));
    IdleTimer->setSingleShot(true);
    connect(IdleTimer, &QTimer::timeout, this, [this] {
        // Only a database with a password can be locked and opened again.
        if (Repository() && !Repository()->EncodedPassword.isEmpty())
            Session->Lock();
    });
    Commands->Bind(TCommand::Options, this, [this] { ShowOptions(); });
    connect(Tray->pmiOptions, &QAction::triggered, this, &TfrmStrova::ShowOptions);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { EndSession(); });
}

void TfrmStrova::ApplyTimedOptions()
{
    SetClipboardClearDelay(std::chrono::seconds(Options.clearClipboardAfter));
    if (Options.lockAfterIdle > 0)
        IdleTimer->start(std::chrono::minutes(Options.lockAfterIdle));
    else
        IdleTimer->stop();
}

void TfrmStrova::EndSession()
{
    // For the rest of this run only; the stored choice stays.
    Options.confirmationAtExit = false;
    close();
}

void TfrmStrova::ShowOptions()
{
    if (OptionsDialog) {
        OptionsDialog->raise();
        OptionsDialog->activateWindow();
        return;
    }
    TProgramOptions options = Options;
    options.autoPasteKey = AutoPaste->Key();
    TfrmOptions dialog(options, Session->DocumentsFolder, DialogParent());
    OptionsDialog = &dialog;
    connect(&dialog, &TfrmOptions::HotKeyChanged, AutoPaste.get(), &TAutoPasteController::SetKey);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    TSettingsFile settings(SettingsFileName());
    // A key taken during a refused OK is in use already: it is stored even
    // when the dialog is then cancelled, so that what works is what is kept.
    if (AutoPaste->Key() != options.autoPasteKey)
        settings.Write(ini::AutoPasteKey, AutoPaste->Key().toString(QKeySequence::PortableText));
    if (!accepted)
        return;
    const TProgramOptions chosen = dialog.Values();
    // The custom file is kept only while it is the one to open.
    const QString customFile = Options.customFile;
    Options = chosen;
    Options.customFile = chosen.openMode == 2 ? chosen.customFile : customFile;
    settings.Write(ini::ConfirmationAtExit, Options.confirmationAtExit);
    settings.Write(ini::ClearClipboardAtExit, Options.clearClipboardAtExit);
    settings.Write(ini::ClearClipboardAtLock, Options.clearClipboardAtLock);
    settings.Write(ini::ClearClipboardAfter, Options.clearClipboardAfter);
    settings.Write(ini::LockAfterIdle, Options.lockAfterIdle);
    settings.Write(ini::OpenMode, Options.openMode);
    if (Options.openMode == 2)
        settings.Write(ini::CustomFile, Options.customFile);
    ApplyTimedOptions();
}
