#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class TGroupObject;
class TItemObject;

// strova-cli's --format json output of the looking commands, as
// docs/strova-cli-output.schema.json describes it: keys, groups, field
// names and types, dates in ISO 8601, a secret value null unless asked for.
namespace cli {

struct TOptions;

using TJson = nlohmann::ordered_json;

// True for --format json, false for text (the default); else a usage error.
bool WantsJson(const TOptions& options);

// A stored moment as "2026-03-19T10:15:00" (local time); null for none.
TJson MomentJson(double days);
// A date field's value as "2026-03-19"; null for none.
TJson DateJson(double days);

// {"id", "name"}
TJson GroupJson(const TGroupObject& group);
// {"id", "name", "fields": [{"name", "type"}], "items"}
TJson GroupWithFieldsJson(const TGroupObject& group);
// {"key", "name", "group"}; the name null when its field is secret.
TJson ItemSummaryJson(const TItemObject& item, const QStringList& secretWords);
// The summary with "created", "modified", "fields" (name, type, secret,
// value) and "attachments".
TJson ItemJson(const TItemObject& item, const QStringList& secretWords, bool showSecrets,
               const QStringList& attachments);

// The document and a line break on standard output.
void WriteJson(const TJson& document);

} // namespace cli
