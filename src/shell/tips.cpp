/*
 * Reads a Latin-1 text file whose first line must equal Header and hands out the remaining lines
 * as a ring. Position is the index of the tip shown last, so NextTip steps forward before it
 * reads.
 */
#include "tips.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

TTips::TTips(const QString& fileName, int startPosition, const QString& header,
             const std::function<int(int)>& random)
    : Header(header)
{
    Load(fileName);
    if (startPosition != -1) {
        Position = startPosition;
        return;
    }
    // Every display advances first, so the first tip shown is one of the
    // second to the last.
    const int range = std::max(int(Lines.size()) - 1, 0);
    // With five tips the range is 4, the draw gives 0 to 3, and NextTip then shows index 1 to 4.
    if (random)
        Position = random(range);
    else
        Position = range == 0 ? 0 : int(QRandomGenerator::system()->bounded(quint32(range)));
}

void TTips::Load(const QString& fileName)
{
    Lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList lines =
        QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Text ending in a line break splits into one empty last piece, which would otherwise count as
    // a tip.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.first() != Header)
        return;
    lines.removeFirst();
    Lines = lines;
    Position = -1;
}

QString TTips::NextTip()
{
    if (Lines.isEmpty())
        return QStringLiteral("Error loading tips...");
    Position = (Position + 1) % int(Lines.size());
    if (Position < 0)
        Position = 0;
    return Lines[Position];
}
