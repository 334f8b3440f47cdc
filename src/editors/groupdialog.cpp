#include "groupdialog.h"

#include "bytelimit.h"
#include "datetext.h"
#include "daycount.h"
#include "fielddialog.h"
#include "fieldtypes.h"
#include "helptopic.h"
#include "icons.h"
#include "iconsdialog.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"
#include "titleband.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data kept on column 0 of each field row: the type's number, and the source index that ties the
// field to its earlier values, -1 for a row added in this dialog.
enum TRowRole
{
    rrType = Qt::UserRole,
    rrSource,
};

// The keys the template can press, with the word each inserts.
const struct
{
    // What the menu shows.
    const char* caption;
    // What goes into the template, in braces: choosing "PgDn" writes {PGDN}.
    const char* word;
} kKeys[] = {
    {"BackSpace", "BACKSPACE"},
    {"CapsLock", "CAPSLOCK"},
    {"Delete", "DELETE"},
    {"Down", "DOWN"},
    {"End", "END"},
    {"Enter", "ENTER"},
    {"Esc", "ESC"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"Home", "HOME"},
    {"Ins", "INS"},
    {"Left", "LEFT"},
    {"NumLock", "NUMLOCK"},
    {"PgDn", "PGDN"},
    {"PgUp", "PGUP"},
    {"PrintScreen", "PRTSC"},
    {"Right", "RIGHT"},
    {"ScrollLock", "SCROLLLOCK"},
    {"Tab", "TAB"},
    {"Up", "UP"},
};

// The white band with the dialog's title and a picture at its right.
QWidget* TitleBand(const QString& title, const QPixmap& picture, QWidget* parent)
{
    const TTitleBand band = MakeTitleBand(title, parent);
    auto* image = new QLabel(band.band);
    image->setObjectName(QStringLiteral("imgTitle"));
    image->setPixmap(picture);
    band.layout->addWidget(image);
    return band.band;
}

} // namespace

TfrmGroupProp::TfrmGroupProp(TGroupObject& working, const TGroupContainer& groups,
                             bool databaseReadOnly, QWidget* parent)
    : QDialog(parent), m_working(working), m_groups(groups), m_databaseReadOnly(databaseReadOnly),
      m_openedIcon(working.IconIndex)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(TitleBand(tr("Group property"), GroupImage(working.IconIndex, 32), this));
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1, 1);

    // "General": name, fields, image, read-only.
    auto* general = new QWidget(PageControl1);
    PageControl1->addTab(general, tr("&General"));
    auto* grid = new QGridLayout(general);
    auto* nameLabel = new QLabel(tr("&Name:"), general);
    edName = new QLineEdit(general);
    edName->setObjectName(QStringLiteral("edName"));
    LimitBytes(edName, kMaxNameLength);
    nameLabel->setBuddy(edName);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(edName, 0, 1, 1, 2);
    auto* fieldsLabel = new QLabel(tr("&Fields:"), general);
    grid->addWidget(fieldsLabel, 1, 0, 1, 3);
    FieldsListView = new QTreeWidget(general);
    FieldsListView->setObjectName(QStringLiteral("FieldsListView"));
    FieldsListView->setAccessibleName(tr("Fields"));
    FieldsListView->setHeaderLabels({tr("Field name"), tr("Type")});
    FieldsListView->header()->resizeSection(0, 130);
    FieldsListView->header()->resizeSection(1, 100);
    FieldsListView->setRootIsDecorated(false);
    FieldsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FieldsListView->setAllColumnsShowFocus(true);
    FieldsListView->installEventFilter(this);
    fieldsLabel->setBuddy(FieldsListView);
    grid->addWidget(FieldsListView, 2, 0, 4, 2);
    bntNewField = new QPushButton(tr("Ne&w field..."), general);
    bntNewField->setObjectName(QStringLiteral("bntNewField"));
    btnEditField = new QPushButton(tr("&Edit..."), general);
    btnEditField->setObjectName(QStringLiteral("btnEditField"));
    btnDeleteField = new QPushButton(tr("&Delete"), general);
    btnDeleteField->setObjectName(QStringLiteral("btnDeleteField"));
    btnEditField->setEnabled(false);
    btnDeleteField->setEnabled(false);
    grid->addWidget(bntNewField, 2, 2);
    grid->addWidget(btnEditField, 3, 2);
    grid->addWidget(btnDeleteField, 4, 2);
    auto* imageRow = new QHBoxLayout;
    imgGroup = new QLabel(general);
    imgGroup->setObjectName(QStringLiteral("imgGroup"));
    imgGroup->setFixedSize(48, 48);
    imgGroup->setAlignment(Qt::AlignCenter);
    imgGroup->setFrameShape(QFrame::StyledPanel);
    imgGroup->setPixmap(GroupImage(working.IconIndex, 32));
    imageRow->addWidget(imgGroup);
    bntSelIcon = new QPushButton(tr("Select &Image"), general);
    bntSelIcon->setObjectName(QStringLiteral("bntSelIcon"));
    imageRow->addWidget(bntSelIcon);
    imageRow->addStretch(1);
    cbReadOnly = new QCheckBox(tr("&ReadOnly"), general);
    cbReadOnly->setObjectName(QStringLiteral("cbReadOnly"));
    imageRow->addWidget(cbReadOnly);
    grid->addLayout(imageRow, 6, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    // " Details ": the AutoPaste template and the statistics.
    auto* details = new QWidget(PageControl1);
    PageControl1->addTab(details, tr(" Detai&ls "));
    auto* detailsLayout = new QVBoxLayout(details);
    auto* autoPaste = new QGroupBox(tr("AutoPaste"), details);
    auto* pasteLayout = new QGridLayout(autoPaste);
    auto* templateLabel = new QLabel(tr("&Template:"), autoPaste);
    edTemplate = new QPlainTextEdit(autoPaste);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    edTemplate->setTabChangesFocus(true);
    LimitBytes(edTemplate, kMaxTemplateLength);
    templateLabel->setBuddy(edTemplate);
    pasteLayout->addWidget(templateLabel, 0, 0, 1, 3);
    pasteLayout->addWidget(edTemplate, 1, 0, 1, 3);
    cbDisabled = new QCheckBox(tr("Di&sabled"), autoPaste);
    cbDisabled->setObjectName(QStringLiteral("cbDisabled"));
    pasteLayout->addWidget(cbDisabled, 2, 0);
    btnInsertField = new QToolButton(autoPaste);
    btnInsertField->setObjectName(QStringLiteral("btnInsertField"));
    btnInsertField->setText(tr("Insert &field"));
    btnInsertField->setPopupMode(QToolButton::InstantPopup);
    btnInsertField->setMenu(new QMenu(btnInsertField));
    pasteLayout->addWidget(btnInsertField, 2, 1);
    btnInsertKey = new QToolButton(autoPaste);
    btnInsertKey->setObjectName(QStringLiteral("btnInsertKey"));
    btnInsertKey->setText(tr("Insert &key"));
    btnInsertKey->setPopupMode(QToolButton::InstantPopup);
    auto* keys = new QMenu(btnInsertKey);
    for (const auto& key : kKeys) {
        QAction* entry = keys->addAction(QString::fromLatin1(key.caption));
        const QString word = QStringLiteral("{%1}").arg(QLatin1String(key.word));
        connect(entry, &QAction::triggered, this, [this, word] { InsertIntoTemplate(word); });
    }
    btnInsertKey->setMenu(keys);
    pasteLayout->addWidget(btnInsertKey, 2, 2);
    detailsLayout->addWidget(autoPaste, 1);
    auto* statistics = new QGroupBox(tr("Statistics"), details);
    auto* statsLayout = new QFormLayout(statistics);
    lblStatName = new QLabel(QStringLiteral("-"), statistics);
    lblStatCreated = new QLabel(QStringLiteral("-"), statistics);
    lblStatItems = new QLabel(QStringLiteral("-"), statistics);
    statsLayout->addRow(tr("Name:"), lblStatName);
    statsLayout->addRow(tr("Created:"), lblStatCreated);
    statsLayout->addRow(tr("Items count:"), lblStatItems);
    detailsLayout->addWidget(statistics);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setContentsMargins(8, 0, 8, 0);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    ConnectHelp(this, buttons->addButton(QDialogButtonBox::Help),
                [this] { return PageControl1->currentIndex() == 0 ? 230 : 330; });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmGroupProp::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Insert field offers the rows as they are when the menu opens.
    connect(btnInsertField->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = btnInsertField->menu();
        menu->clear();
        for (int row = 0; row < FieldsListView->topLevelItemCount(); ++row) {
            const QString name = FieldsListView->topLevelItem(row)->text(0);
            QAction* entry = menu->addAction(name);
            connect(entry, &QAction::triggered, this, [this, name] {
                InsertIntoTemplate(QLatin1Char('<') + QString(name).remove(QLatin1Char('&')) +
                                   QLatin1Char('>'));
            });
        }
    });
    connect(bntSelIcon, &QPushButton::clicked, this, &TfrmGroupProp::bntSelIconClick);
    connect(bntNewField, &QPushButton::clicked, this, &TfrmGroupProp::bntNewFieldClick);
    connect(btnEditField, &QPushButton::clicked, this, &TfrmGroupProp::btnEditFieldClick);
    connect(btnDeleteField, &QPushButton::clicked, this, &TfrmGroupProp::btnDeleteFieldClick);
    connect(FieldsListView, &QTreeWidget::itemDoubleClicked, this,
            &TfrmGroupProp::btnEditFieldClick);
    connect(FieldsListView, &QTreeWidget::itemSelectionChanged, this,
            &TfrmGroupProp::FieldsListViewSelectItem);
    connect(cbReadOnly, &QCheckBox::clicked, this, &TfrmGroupProp::cbReadOnlyClick);

    edName->setText(FromStored(working.Name));
    edTemplate->setPlainText(FromStored(working.Template));
    cbDisabled->setChecked(!working.AutoPasteEnabled);
    cbReadOnly->setChecked(working.ReadOnly);
    cbReadOnly->setEnabled(!databaseReadOnly);
    for (const auto& field : working.Fields)
        AddRow(FromStored(field->Name), field->FieldType, field->SourceIndex);
    cbReadOnlyClick();
    PageControl1->setCurrentIndex(0);
    resize(420, 420);
}

// The type is kept as a number beside its name, since the name shown is translated and cannot be
// read back.
void TfrmGroupProp::AddRow(const QString& name, int type, int source)
{
    auto* row = new QTreeWidgetItem(FieldsListView, {name, FieldTypeName(type)});
    row->setIcon(0, FieldTypeIcon(type));
    row->setData(0, rrType, type);
    row->setData(0, rrSource, source);
}

// `row` is the row being edited, which may keep its own name; -1 leaves none out. Case does not
// count: "Login" and "LOGIN" are the same name.
bool TfrmGroupProp::IsFieldNameUnique(const QString& name, int row) const
{
    for (int i = 0; i < FieldsListView->topLevelItemCount(); ++i) {
        if (i != row && FieldsListView->topLevelItem(i)->text(0).toUpper() == name.toUpper())
            return false;
    }
    return true;
}

// Used for an existing group; a new one keeps the dashes set in the constructor. A creation date
// that is not valid leaves its label empty.
void TfrmGroupProp::ShowStatistics(const TGroupObject& group)
{
    lblStatName->setText(FromStored(group.Name));
    const QDateTime created = daycount::ToDateTime(group.Created);
    lblStatCreated->setText(
        created.isValid() ? QLocale().toString(created.date(), ShortDateFormat()) : QString());
    lblStatItems->setText(QString::number(group.Items.Count()));
}

// Writes the widgets into `group` and is meant to run after OK, when accept() has checked the
// name. The image and the read-only mark are not written here, because m_working already has them.
void TfrmGroupProp::StoreInto(TGroupObject& group, bool isNew) const
{
    group.Name = ToStored(edName->text());
    group.Template = ToStored(edTemplate->toPlainText());
    group.AutoPasteEnabled = !cbDisabled->isChecked();
    // The fields are rebuilt from the rows, so deleted rows simply do not come back.
    group.Fields.Clear();
    for (int i = 0; i < FieldsListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = FieldsListView->topLevelItem(i);
        auto field =
            std::make_unique<TField>(ToStored(row->text(0)), uint8_t(row->data(0, rrType).toInt()));
        // The list takes the field over and `field` is empty afterwards, so the source index is
        // set through the returned pointer.
        TField* added = group.Fields.Add(std::move(field));
        // Fields that carried 0, 1 and 2 give 0, 2 and -1 after the second is deleted and one is
        // added. A new group has no earlier values to point to, so its fields keep the index they
        // were made with.
        if (!isNew)
            added->SourceIndex = row->data(0, rrSource).toInt();
    }
}

// Only checks the name; on a refusal the dialog stays open with the focus in the name box. The
// values are stored by RunGroupDialog once exec() has returned.
void TfrmGroupProp::accept()
{
    const QString name = edName->text();
    if (name.isEmpty()) {
        // OK can be pressed on the other page, and the balloon belongs at the name box, so that
        // page has to be in front first.
        PageControl1->setCurrentIndex(0);
        WarningDialog(tr("Enter a group name!"), edName, 30, -15);
        edName->setFocus();
        return;
    }
    if (!m_groups.IsNameUnique(name, m_working.Id)) {
        WarningDialog(tr("Group name ") + QStringLiteral("'%1'").arg(name.toUpper()) +
                      tr(" already exists!"));
        PageControl1->setCurrentIndex(0);
        edName->setFocus();
        return;
    }
    QDialog::accept();
}

void TfrmGroupProp::bntSelIconClick()
{
    // The image the group had when the dialog opened is offered first.
    TfrmIcons chooser(m_openedIcon, this);
    // Cancel, or OK without a picture chosen (a negative index), keeps the present image.
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen() < 0)
        return;
    // Goes into m_working right away, since StoreInto does not write the image.
    m_working.IconIndex = chooser.Chosen();
    imgGroup->setPixmap(GroupImage(m_working.IconIndex, 32));
}

void TfrmGroupProp::bntNewFieldClick()
{
    // Checked before the field dialog opens, so that nobody fills it in for nothing.
    if (FieldsListView->topLevelItemCount() >= kMaxListCount) {
        WarningDialog(tr("A group can hold at most %1 fields.").arg(kMaxListCount), bntNewField, 20,
                      -5);
        return;
    }
    QString name;
    int type = ftString;
    // The new field has no row yet, so its name is compared with every row (-1).
    if (!RunFieldDialog(
            name, type, [this](const QString& typed) { return IsFieldNameUnique(typed, -1); },
            this))
        return;
    // The source index -1 marks a field without earlier values.
    AddRow(name, type, -1);
    // Selecting the new row also enables Edit and Delete, through itemSelectionChanged.
    FieldsListView->setCurrentItem(
        FieldsListView->topLevelItem(FieldsListView->topLevelItemCount() - 1));
}

// Serves the Edit button and a double click in the list. The button's state is the test for both:
// it is enabled only with a row selected and the group not locked.
void TfrmGroupProp::btnEditFieldClick()
{
    QTreeWidgetItem* row = FieldsListView->currentItem();
    if (!row || !btnEditField->isEnabled())
        return;
    const int index = FieldsListView->indexOfTopLevelItem(row);
    QString name = row->text(0);
    int type = row->data(0, rrType).toInt();
    // The row's own index goes along, so that a field can keep its name or change only its case.
    if (!RunFieldDialog(
            name, type,
            [this, index](const QString& typed) { return IsFieldNameUnique(typed, index); }, this))
        return;
    // The source position stays: the values follow the field.
    row->setText(0, name);
    row->setText(1, FieldTypeName(type));
    row->setIcon(0, FieldTypeIcon(type));
    row->setData(0, rrType, type);
}

// Serves the button and the Delete key. The key gets here even while the button is disabled, hence
// the test of its state.
void TfrmGroupProp::btnDeleteFieldClick()
{
    QTreeWidgetItem* row = FieldsListView->currentItem();
    if (!row || !btnDeleteField->isEnabled())
        return;
    QApplication::beep();
    if (!ConfirmDialog(tr("Do you really want to delete the field ") +
                       QStringLiteral("'%1'?").arg(row->text(0))))
        return;
    // Deleting the item also takes it out of the list. The group's fields are untouched until
    // StoreInto rebuilds them.
    delete row;
}

bool TfrmGroupProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FieldsListView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Delete is left to the list; with other modifiers the key still deletes.
        if (key->key() == Qt::Key_Delete && !(key->modifiers() & Qt::ShiftModifier)) {
            btnDeleteFieldClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmGroupProp::FieldsListViewSelectItem()
{
    // The current row need not be selected, so both are asked.
    const bool selected =
        FieldsListView->currentItem() && FieldsListView->currentItem()->isSelected();
    // The image button's state stands for "not locked" here, as cbReadOnlyClick switches it
    // together with the other controls.
    btnEditField->setEnabled(selected && bntSelIcon->isEnabled());
    btnDeleteField->setEnabled(selected && bntSelIcon->isEnabled());
}

// Applies the read-only mark to m_working and to the controls. The name box becomes read-only
// instead of disabled, so its text can still be selected and copied.
void TfrmGroupProp::cbReadOnlyClick()
{
    const bool locked = cbReadOnly->isChecked();
    m_working.ReadOnly = locked;
    edName->setReadOnly(locked);
    for (QWidget* control : std::initializer_list<QWidget*>{
             bntSelIcon, bntNewField, FieldsListView, edTemplate, btnInsertField, btnInsertKey})
        control->setEnabled(!locked);
    // Must follow the loop: it reads the state of bntSelIcon that the loop has just set.
    FieldsListViewSelectItem();
}

void TfrmGroupProp::InsertIntoTemplate(const QString& text)
{
    // Goes in at the caret and replaces a selection; the focus then returns to the template, so
    // typing can go on behind the insertion.
    edTemplate->insertPlainText(text);
    edTemplate->setFocus();
}

bool RunGroupDialog(TGroupObject& group, bool isNew, const TGroupContainer& groups,
                    bool databaseReadOnly, QWidget* parent)
{
    if (isNew) {
        TfrmGroupProp dialog(group, groups, databaseReadOnly, parent);
        dialog.setWindowTitle(QObject::tr("New group"));
        dialog.edName->setFocus();
        dialog.edName->selectAll();
        if (dialog.exec() != QDialog::Accepted)
            return false;
        dialog.StoreInto(group, true);
        return true;
    }
    // An existing group is edited as a copy; it changes only on OK.
    const std::unique_ptr<TGroupObject> edited =
        EditGroupCopy(group, groups, databaseReadOnly, parent);
    if (!edited)
        return false;
    group.Assign(*edited);
    return true;
}

std::unique_ptr<TGroupObject> EditGroupCopy(const TGroupObject& group,
                                            const TGroupContainer& groups,
                                            bool databaseReadOnly, QWidget* parent)
{
    auto copy = std::make_unique<TGroupObject>();
    copy->ReadOnly = group.ReadOnly;
    copy->Assign(group);
    TfrmGroupProp dialog(*copy, groups, databaseReadOnly, parent);
    dialog.setWindowTitle(QObject::tr("Edit group"));
    dialog.ShowStatistics(group);
    dialog.btnCancel->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    dialog.StoreInto(*copy, false);
    return copy;
}
