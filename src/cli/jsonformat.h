#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class TRepository;

// The command-line companion's JSON form of a whole database: exactly what is
// stored, so that export followed by import writes the same bytes. A text
// that is not UTF-8 appears as {"bytes": "<base64>"}; a date that is not a
// finite number as "NaN", "Infinity" or "-Infinity".
QByteArray DatabaseToJson(const TRepository& repository);
// The same written to `device` as the groups are walked; a failed write is
// left in the device.
void WriteDatabaseJson(const TRepository& repository, QIODevice& device);

// Fills the repository's title, creation date and groups from the JSON
// document. False, with a message naming the offending place, when it does
// not describe a database this program can read back.
bool DatabaseFromJson(const QByteArray& document, TRepository& repository, QString& error);
