#pragma once

#include <QIcon>
#include <QString>

// The three field types as the editors show them: "String", "Memo", "Date",
// each with its picture.
QString FieldTypeName(int type);
QIcon FieldTypeIcon(int type);
constexpr int kFieldTypes = 3;
