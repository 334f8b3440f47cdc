#pragma once

#include "model.h"

#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>

// A group as a test describes it.
struct TTestGroup
{
    TTestGroup(QByteArray name, QList<QPair<QByteArray, uint8_t>> fields = {},
               QList<QByteArrayList> items = {}, bool readOnly = false, QByteArray autoPaste = {},
               bool autoPasteEnabled = true)
        : name(std::move(name)), fields(std::move(fields)), items(std::move(items)),
          readOnly(readOnly), autoPaste(std::move(autoPaste)), autoPasteEnabled(autoPasteEnabled)
    {}

    QByteArray name;
    QList<QPair<QByteArray, uint8_t>> fields;
    QList<QByteArrayList> items; // texts; a date field takes a day count
    bool readOnly = false;
    QByteArray autoPaste; // the AutoPaste template
    bool autoPasteEnabled = true;
};

// Adds groups as described to the repository.
inline void AddTestGroups(TRepository& repository, const QList<TTestGroup>& groups)
{
    for (const TTestGroup& wanted : groups) {
        TGroupObject* group = repository.Groups()->Add(std::make_unique<TGroupObject>(wanted.name));
        for (const auto& [name, type] : wanted.fields)
            group->Fields.Add(std::make_unique<TField>(name, type));
        for (const QByteArrayList& texts : wanted.items) {
            auto item = std::make_unique<TItemObject>(group);
            // Items made in one second would share their key.
            item->Key += "." + QByteArray::number(group->Items.Count());
            for (int i = 0; i < group->Fields.Count(); ++i) {
                TValue* value = item->Values.Add(TValue(group->Fields[i]->FieldType));
                if (value->IsDate())
                    value->SetDate(texts.value(i).toDouble());
                else
                    value->SetText(texts.value(i));
            }
            group->Items.Add(std::move(item));
        }
        group->ReadOnly = wanted.readOnly;
        group->Template = wanted.autoPaste;
        group->AutoPasteEnabled = wanted.autoPasteEnabled;
    }
}

// Writes an unprotected database of these groups; false when it cannot.
inline bool WriteTestDatabase(const QString& path, const QList<TTestGroup>& groups,
                              const QByteArray& password = QByteArray())
{
    TRepository repository(path, password, "Browsed");
    AddTestGroups(repository, groups);
    return repository.Save();
}
