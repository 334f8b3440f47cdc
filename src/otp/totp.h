#pragma once

#include "otpsettings.h"

#include <QString>

// Time-based one-time codes (RFC 6238) at a moment given in seconds since
// 1970 (UTC).
namespace totp {

// The code: `digits` figures, leading zeros kept.
QString Code(const TOtpSettings& settings, qint64 unixTime);
// The whole seconds until the code changes, from 1 to the period.
int SecondsLeft(const TOtpSettings& settings, qint64 unixTime);
// The code as people read it: "123 456", "1234 5678", "123 4567".
QString Grouped(const QString& code);
// The seconds since 1970 now.
qint64 Now();

} // namespace totp
