#pragma once

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Small hands for tests that fill in and answer the program's dialogs.

inline void Type(QWidget* dialog, const char* edit, const QString& text)
{
    auto* line = dialog->findChild<QLineEdit*>(edit);
    QVERIFY(line);
    line->setText(text);
}

inline void Press(QWidget* dialog, const QString& caption)
{
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().remove('&') == caption) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable("no button " + caption));
}

// Points the user's folders (home, XDG data and config) into `home`.
inline void UseTemporaryHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    // Sockets of the program's own (strova --autopaste) stay with this test.
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toLocal8Bit());
}
