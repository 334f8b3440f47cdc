#pragma once

#include "csvtext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;
class TRepository;

// The whole database in Strova's CSV layout (see README): one record per
// fact, so that importing it gives back exactly the database exported.
// False, with the reason, when a text it cannot carry (a key that is not
// UTF-8) is in the database.
bool DatabaseToCsv(const TRepository& repository, QByteArray& csv, QString& error);
// The same written to `device` as the groups are walked; the error is known
// before anything is written, a failed write is left in the device.
bool WriteDatabaseCsv(const TRepository& repository, QIODevice& device, QString& error);

// Fills an empty repository from CSV in Strova's layout or in the common
// layout of other managers (a header naming Group, Title, Username,
// Password, URL, Notes). `freeKey` gives a key for a new item of a group
// (the common layout brings none). False, with a message naming the line,
// when the text is not one of them or breaks a limit.
bool DatabaseFromCsv(const QByteArray& csv, TRepository& repository,
                     const std::function<QByteArray(const TRepository&, int32_t groupId)>& freeKey,
                     QString& error);
