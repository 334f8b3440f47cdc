#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The tips of the day, handed out in file order from a random start.
class TTips
{
public:
    // `random(n)` draws 0 to n - 1; the default uses the system's generator.
    TTips(const QString& fileName, int startPosition, const QString& header,
          const std::function<int(int)>& random = {});

    void Load(const QString& fileName);
    QString NextTip();

    QStringList Lines;
    int Position = -1;
    QString Header;
};
