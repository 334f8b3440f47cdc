#pragma once

#include <QJsonObject>
#include <QString>

class TRepository;

// The command-line companion's JSON form of a whole database: exactly what is
// stored, so that export followed by import writes the same bytes.
QJsonObject DatabaseToJson(const TRepository& repository);

// Fills the repository's title, creation date and groups from `json`. False,
// with a message naming the offending place, when the JSON does not describe
// a database this program can read back.
bool DatabaseFromJson(const QJsonObject& json, TRepository& repository, QString& error);
