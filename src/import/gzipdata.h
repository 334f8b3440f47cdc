#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The content of gzip data (RFC 1952); nothing, with `error` set, when it
// is damaged or would grow past `limit` bytes.
std::optional<QByteArray> Gunzip(const QByteArray& data, qint64 limit, QString& error);
