#pragma once

#include "environmentmain.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// The offscreen platform with one screen of the test's choosing (its own is
// 800 x 600), shown at `scale`; with `frames`, windows get frames (a title
// bar) as under a window manager. Start it before the QApplication.
class TOffscreenScreen
{
public:
    TOffscreenScreen(int width, int height, int scale, bool frames)
        : m_width(width), m_height(height), m_scale(scale), m_frames(frames)
    {}

    bool Start(QString& error)
    {
        const QString config = m_folder.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write the screen's configuration");
            return false;
        }
        file.write(QStringLiteral(R"({"windowFrameMargins": %1, "screens": [)"
                                  R"({"name": "Test", "x": 0, "y": 0, "width": %2, "height": %3,)"
                                  R"( "logicalDpi": 96, "logicalBaseDpi": 96}]})")
                       .arg(m_frames ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(m_width)
                       .arg(m_height)
                       .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
        if (m_scale != 1)
            qputenv("QT_SCALE_FACTOR", QByteArray::number(m_scale));
        return true;
    }

private:
    QTemporaryDir m_folder;
    int m_width, m_height, m_scale;
    bool m_frames;
};
