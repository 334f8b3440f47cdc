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
    SetClipboardClearDelay(std::chrono::seconds(ClearClipboardAfter));
    if (LockAfterIdle > 0)
        IdleTimer->start(std::chrono::minutes(LockAfterIdle));
    else
        IdleTimer->stop();
}

void TfrmStrova::EndSession()
{
    // For the rest of this run only; the stored choice stays.
    ConfirmationAtExit = false;
    close();
}

void TfrmStrova::ShowOptions()
{
    if (OptionsDialog) {
        OptionsDialog->raise();
        OptionsDialog->activateWindow();
        return;
    }
    TProgramOptions options;
    options.openMode = OpenMode;
    options.customFile = CustomFile;
    options.autoPasteKey = AutoPaste->Key();
    options.confirmationAtExit = ConfirmationAtExit;
    options.clearClipboardAtExit = ClearClipboardAtExit;
    options.clearClipboardAtLock = ClearClipboardAtLock;
    options.clearClipboardAfter = ClearClipboardAfter;
    options.lockAfterIdle = LockAfterIdle;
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
    ConfirmationAtExit = chosen.confirmationAtExit;
    ClearClipboardAtExit = chosen.clearClipboardAtExit;
    ClearClipboardAtLock = chosen.clearClipboardAtLock;
    ClearClipboardAfter = chosen.clearClipboardAfter;
    LockAfterIdle = chosen.lockAfterIdle;
    OpenMode = chosen.openMode;
    settings.Write(ini::ConfirmationAtExit, ConfirmationAtExit);
    settings.Write(ini::ClearClipboardAtExit, ClearClipboardAtExit);
    settings.Write(ini::ClearClipboardAtLock, ClearClipboardAtLock);
    settings.Write(ini::ClearClipboardAfter, ClearClipboardAfter);
    settings.Write(ini::LockAfterIdle, LockAfterIdle);
    settings.Write(ini::OpenMode, OpenMode);
    if (OpenMode == 2) {
        CustomFile = chosen.customFile;
        settings.Write(ini::CustomFile, CustomFile);
    }
    ApplyTimedOptions();
}
