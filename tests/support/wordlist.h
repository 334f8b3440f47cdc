#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The words of a diceware list ("11111<TAB>abacus" a line), read here
// rather than by the code under test; none when the file cannot be read.
inline QStringList WordsOfTheList(const QString& fileName)
{
    QStringList words;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return words;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            words << QString::fromUtf8(line.split('\t').last());
    return words;
}
