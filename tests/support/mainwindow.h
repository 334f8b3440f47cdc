#pragma once

#include "dialogdriver.h"
#include "main.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <memory>

// A home for main-window tests: the user's folders inside `home`, and
// settings that neither ask before exit nor open a file at start.
inline void UseQuietHome(const QTemporaryDir& home)
{
    UseTemporaryHome(home);
    QApplication::setApplicationName("Strova");
    QDir().mkpath(home.filePath("data/Strova Files"));
    QSettings ini(home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
    ini.setValue("SecSettings/ConfirmationAtExit", 0);
    ini.setValue("AtStartup/OpenMode", 1);
    ini.sync();
}

// The main window of the built program's folder, started and shown.
inline std::unique_ptr<TfrmStrova> StartMainWindow()
{
    auto window = std::make_unique<TfrmStrova>(qEnvironmentVariable("STROVA_PROGRAM_DIR"));
    if (!window->FormCreate({}))
        return nullptr;
    window->show();
    return window;
}
