/*
 * Holds a table of recipes for new groups and builds a group from the one asked for. Recipes() is
 * the single source: GroupKinds lists its kinds in table order, the caption and description
 * functions look texts up in it, and MakeGroupOfKind turns a recipe into a TGroupObject with
 * fields and a template. The table holds source texts, which Tr translates at each use. Adding a
 * kind takes an enum value and a recipe placed before the last one.
 */
#include "groupkinds.h"

#include "model.h"

#include <QCoreApplication>

namespace {

// One field of a recipe. With `translated` false the name goes into the group exactly as written
// here, whatever the language of the program.
struct TKindField
{
    const char* name;
    uint8_t type;
    bool translated = true;
};

// The caption carries the mnemonic for the chooser, while `name` becomes the name of the new
// group, so "&Empty" makes a group called "New group".
struct TKindRecipe
{
    TGroupKind kind;
    const char* caption;
    const char* name;
    const char* description;
    QList<TKindField> fields;
    const char* autoPaste;
};

// The context must stay the one in the QT_TRANSLATE_NOOP marks, or the lookup finds no translation
// and gives back the source text.
QString Tr(const char* text)
{
    return QCoreApplication::translate("GroupKinds", text);
}

// The first field names an item in the lists. A field is secret by its name
// (Password, CVC, PIN), so the names are the ones the secret words know.
const QList<TKindRecipe>& Recipes()
{
    // Built on the first call and kept for the life of the program; as it holds no translated
    // text, it does not depend on the language set at that moment.
    static const QList<TKindRecipe> recipes{
        {TGroupKind::Logins,
         QT_TRANSLATE_NOOP("GroupKinds", "&Logins"),
         QT_TRANSLATE_NOOP("GroupKinds", "Logins"),
         QT_TRANSLATE_NOOP("GroupKinds", "User name, password and address of a web site or "
                                         "a program, typed in by AutoPaste"),
         {{QT_TRANSLATE_NOOP("GroupKinds", "User name"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Password"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Address"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Notes"), ftMemo}},
         QT_TRANSLATE_NOOP("GroupKinds", "<User name>{TAB}<Password>{ENTER}")},
        {TGroupKind::BankCards,
         QT_TRANSLATE_NOOP("GroupKinds", "&Bank cards"),
         QT_TRANSLATE_NOOP("GroupKinds", "Bank cards"),
         QT_TRANSLATE_NOOP("GroupKinds", "Card number, name on the card, expiry date, "
                                         "CVC and PIN"),
         {{QT_TRANSLATE_NOOP("GroupKinds", "Bank"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Card number"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Name on card"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Expires"), ftDate},
          {QT_TRANSLATE_NOOP("GroupKinds", "CVC"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "PIN"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Notes"), ftMemo}},
         ""},
        {TGroupKind::Notes,
         QT_TRANSLATE_NOOP("GroupKinds", "&Notes"),
         QT_TRANSLATE_NOOP("GroupKinds", "Notes"),
         QT_TRANSLATE_NOOP("GroupKinds", "A title and a text of many lines"),
         {{QT_TRANSLATE_NOOP("GroupKinds", "Title"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Text"), ftMemo}},
         ""},
        {TGroupKind::WiFi,
         QT_TRANSLATE_NOOP("GroupKinds", "&Wi-Fi"),
         QT_TRANSLATE_NOOP("GroupKinds", "Wi-Fi"),
         QT_TRANSLATE_NOOP("GroupKinds", "Network name, password and security of a "
                                         "wireless network"),
         {{QT_TRANSLATE_NOOP("GroupKinds", "Network name"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Password"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Security"), ftString},
          {QT_TRANSLATE_NOOP("GroupKinds", "Notes"), ftMemo}},
         ""},
        {TGroupKind::SecretService,
         QT_TRANSLATE_NOOP("GroupKinds", "&Secret Service"),
         QT_TRANSLATE_NOOP("GroupKinds", "Secret Service"),
         QT_TRANSLATE_NOOP("GroupKinds", "Passwords other programs keep here through the "
                                         "desktop's Secret Service"),
         // The names stay untranslated: the service finds its values by them.
         {{"Label", ftString, false},
          {"Attributes", ftMemo, false},
          {"Secret", ftString, false},
          {"Content type", ftString, false}},
         ""},
        {TGroupKind::Empty,
         QT_TRANSLATE_NOOP("GroupKinds", "&Empty"),
         QT_TRANSLATE_NOOP("GroupKinds", "New group"),
         QT_TRANSLATE_NOOP("GroupKinds", "No fields yet: the group dialog as it always was"),
         {},
         ""}};
    return recipes;
}

// A kind without a recipe gets the last one, so Empty has to stay at the end of the table.
const TKindRecipe& RecipeOf(TGroupKind kind)
{
    for (const TKindRecipe& recipe : Recipes())
        if (recipe.kind == kind)
            return recipe;
    return Recipes().constLast();
}

} // namespace

QList<TGroupKind> GroupKinds()
{
    QList<TGroupKind> kinds;
    for (const TKindRecipe& recipe : Recipes())
        kinds << recipe.kind;
    return kinds;
}

QString GroupKindCaption(TGroupKind kind)
{
    return Tr(RecipeOf(kind).caption);
}

QString GroupKindDescription(TGroupKind kind)
{
    return Tr(RecipeOf(kind).description);
}

// Name, field names and template are translated separately. The Logins template refers to its
// fields by name, so its translation has to use the same words as the translations of "User name"
// and "Password".
std::unique_ptr<TGroupObject> MakeGroupOfKind(TGroupKind kind)
{
    const TKindRecipe& recipe = RecipeOf(kind);
    auto group = std::make_unique<TGroupObject>(ToStored(Tr(recipe.name)));
    // The fields are added in recipe order, which decides the one that names an item in the lists.
    for (const TKindField& field : recipe.fields)
        group->Fields.Add(std::make_unique<TField>(
            ToStored(field.translated ? Tr(field.name) : QString::fromLatin1(field.name)),
            field.type));
    group->Template = ToStored(Tr(recipe.autoPaste));
    return group;
}
