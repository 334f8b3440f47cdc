/*
 * Shows an item's values in one editor box per field of its group, with optional tabs for attached
 * files, former versions and the SSH agent. Editors and m_shown run parallel to the group's
 * fields: m_shown holds each box's text as first displayed, and accept and CurrentItem convert
 * only the boxes that differ from it. The event filter keeps m_current, the box that the copy and
 * password buttons work on. The dialog writes into the item it was given, so the functions at the
 * end pass it a new item or a copy and drop that on Cancel.
 */
#include "itemdialog.h"

#include "keptrecords.h"

#include "attachmentcommands.h"
#include "attachmentlist.h"
#include "attachundo.h"
#include "bytelimit.h"
#include "clipboard.h"
#include "contrast.h"
#include "datebutton.h"
#include "datetext.h"
#include "daycount.h"
#include "fieldroles.h"
#include "filepropertiesdialog.h"
#include "helptopic.h"
#include "icons.h"
#include "labels.h"
#include "model.h"
#include "msgdialog.h"
#include "onetimecodedialog.h"
#include "otpsettings.h"
#include "strengthbar.h"
#include "titleband.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The scroll box's background: from the window colour to the light one.
class TGradientBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colours are read from the palette at each paint, so the box follows a change of colour
    // scheme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FillGradient(painter, rect(), palette().color(QPalette::Window), 64, fdTopToBottom,
                     palette().color(QPalette::Light));
    }
};

// Relies on the "fieldType" property that BuildEditors puts on each editor, so the question can be
// asked of a widget without knowing its field number.
bool IsDateEditor(const QWidget* editor)
{
    return editor->property("fieldType").toInt() == ftDate;
}

// A button of a tab's row of commands, which Enter in the tab never presses.
QPushButton* RowButton(QHBoxLayout& row, QWidget* tab, const char* name, const QString& caption)
{
    auto* created = new QPushButton(caption, tab);
    created->setObjectName(QString::fromLatin1(name));
    created->setAutoDefault(false);
    row.addWidget(created);
    return created;
}

} // namespace

// The dialog keeps working on `edited` and goes on using the attachments and the agent data
// through their pointers, so all of them must outlive it. A null `attachments` or `agent` simply
// leaves out the tabs that need it. An item without a group still opens, with an empty caption and
// no boxes. The boxes are locked when either the database or the group is read-only.
TfrmItemProp::TfrmItemProp(TItemObject& edited, bool isNew, bool databaseReadOnly,
                           const TPasswordCommands& passwords, QWidget* parent,
                           const TAttachmentContext* attachments, const QStringList& secretWords,
                           TSshAgentTab* agent)
    : QDialog(parent), m_edited(edited), m_isNew(isNew),
      m_locked(databaseReadOnly || (edited.Group && edited.Group->ReadOnly)),
      m_passwords(passwords), m_attachments(attachments), m_secretWords(secretWords), m_agent(agent)
{
    const TGroupObject* group = edited.Group;
    setWindowTitle(isNew ? tr("New Item") : tr("Item properties"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    // The white band: the group's picture and name.
    const TTitleBand band =
        MakeTitleBand((group ? FromStored(group->Name) : QString()) + QLatin1Char(' '), this);
    band.caption->setObjectName(QStringLiteral("lblGroupName"));
    auto* image = new QLabel(band.band);
    image->setObjectName(QStringLiteral("imgGroup"));
    image->setPixmap(GroupImage(group ? group->IconIndex : 0, 32));
    band.layout->insertWidget(0, image);
    layout->addWidget(band.band);

    auto* pages = new QTabWidget(this);
    Pages = pages;
    ScrollBox = new QScrollArea(pages);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAccessibleName(tr("Item fields"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    pages->addTab(ScrollBox, tr("&General"));
    if (m_attachments)
        pages->addTab(BuildFilesTab(pages), tr(" &Files "));
    if (m_agent)
        pages->addTab(BuildAgentTab(pages), tr("&SSH agent"));
    // A new item has no former versions, so the tab is left out for it even when versions are
    // kept.
    if (m_attachments && m_attachments->kept && !isNew)
        pages->addTab(BuildHistoryTab(pages), tr("&History"));
    layout->addWidget(pages, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    btnCopy = new QToolButton(this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setIcon(ThemeIcon(QStringLiteral("actions/edit-copy")));
    btnCopy->setAccessibleName(tr("Copy to clipboard"));
    // Both act on the box that had the focus last: a click leaves it there,
    // Tab reaches them after the fields, their keys work from any field.
    btnCopy->setFocusPolicy(Qt::TabFocus);
    btnCopy->setShortcut(QKeySequence(tr("Ctrl+Shift+C")));
    btnCopy->setToolTip(
        tr("Copy to clipboard (%1)").arg(btnCopy->shortcut().toString(QKeySequence::NativeText)));
    btnCopy->setEnabled(false);
    // The two buttons are watched like the fields: when the focus goes from one of them to
    // somewhere outside the fields, they have to be disabled as well.
    btnCopy->installEventFilter(this);
    bottom->addWidget(btnCopy);
    btnMakePsw = new QToolButton(this);
    btnMakePsw->setObjectName(QStringLiteral("btnMakePsw"));
    btnMakePsw->setText(tr("Cr&eate password"));
    btnMakePsw->setAccessibleName(tr("Create password"));
    btnMakePsw->setFocusPolicy(Qt::TabFocus);
    // The mnemonic's Alt+E, and a key that reads as "generate".
    auto* generate = new QShortcut(QKeySequence(tr("Ctrl+G")), this);
    // The shortcut belongs to the whole dialog and fires whatever has the focus; the state of the
    // button decides whether it does anything.
    connect(generate, &QShortcut::activated, btnMakePsw, [this] {
        if (btnMakePsw->isEnabled())
            btnMakePsw->click();
    });
    btnMakePsw->setToolTip(
        tr("Create password (%1)").arg(generate->key().toString(QKeySequence::NativeText)));
    btnMakePsw->installEventFilter(this);
    // The main part of the button runs m_passwords.asSet, and the arrow beside it opens the menu
    // with the other ways to make a password.
    btnMakePsw->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(btnMakePsw);
    const QList<QPair<QString, std::function<QString()>>> entries{
        {tr("Open \"Generator\"..."), m_passwords.fromDialog},
        {tr("Casual password"), m_passwords.casual},
        {tr("\"Good-looking\" password"), m_passwords.goodLooking},
        {tr("Use template"), m_passwords.fromTemplate},
        {tr("Passphrase"), m_passwords.passphrase}};
    for (const auto& [caption, command] : entries) {
        // The command is copied into the lambda because `entries` is gone once the constructor
        // returns, long before the menu is used. An empty command does no harm: FillPassword
        // returns at once.
        connect(menu->addAction(caption), &QAction::triggered, this,
                [this, command = command] { FillPassword(command); });
    }
    btnMakePsw->setMenu(menu);
    btnMakePsw->setEnabled(false);
    connect(btnMakePsw, &QToolButton::clicked, this, [this] { FillPassword(m_passwords.asSet); });
    bottom->addWidget(btnMakePsw);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("OK"));
    btnOK->setDefault(true);
    ConnectHelp(this, buttons->addButton(QDialogButtonBox::Help), [] { return 260; });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmItemProp::accept);
    // QDialog::reject is virtual, so the button reaches the override below, which takes care of
    // m_undo first.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(btnCopy, &QToolButton::clicked, this, &TfrmItemProp::btnCopyClick);

    // The undo is tied to the item's key, so the key must have its final value before the dialog
    // is made.
    if (m_attachments)
        m_undo = std::make_unique<TAttachUndo>(m_attachments->files, m_edited.Key);
    // Comes after the tabs and the bottom row: it fills ScrollBox, sets the state of btnCopy and
    // btnMakePsw and puts them and btnOK at the end of the tab order.
    BuildEditors();
    resize(420, 460);
}

// Makes a label and an editor for each field, in field order, so that Editors[i], Labels[i] and
// m_shown[i] all belong to group->Fields[i]; the rest of the dialog counts on that match. A field
// gets one of three layouts: a secret one an eye button, a plain date a calendar button, the
// others the box alone. The tab order is chained along the way through `previous`.
void TfrmItemProp::BuildEditors()
{
    auto* box = new TGradientBox(ScrollBox);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 20, 10);
    column->setSpacing(2);
    const TGroupObject* group = m_edited.Group;
    const int fields = group ? group->Fields.Count() : 0;
    QWidget* previous = nullptr;
    for (int i = 0; i < fields; ++i) {
        const TField& field = *group->Fields[i];
        auto* label = new QLabel(FromStored(field.Name) + QLatin1Char(':'), box);
        QPalette highlight = label->palette();
        highlight.setColor(QPalette::WindowText, CaptionInk(highlight, QPalette::Window));
        label->setPalette(highlight);
        // A field name that looks like HTML shows as it was typed instead of being rendered.
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        Labels.push_back(label);

        // An item can hold fewer values than its group has fields. With 3 values and 5 fields,
        // boxes 3 and 4 start empty, and accept adds the missing values later.
        const QString text =
            m_isNew || i >= m_edited.Values.Count() ? QString() : m_edited.Values[i]->GetAsText();
        QWidget* editor = nullptr;
        if (field.FieldType == ftMemo) {
            auto* memo = new QPlainTextEdit(box);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Without this, Tab would put a tab character into the text instead of going on to the
            // next box.
            memo->setTabChangesFocus(true);
            memo->setFixedHeight(4 * memo->fontMetrics().height() + 8);
            // Set before textChanged is connected, so that filling the box does not touch btnCopy.
            memo->setPlainText(text);
            memo->setReadOnly(m_locked);
            LimitBytes(memo, kMaxValueLength);
            connect(memo, &QPlainTextEdit::textChanged, this,
                    [this, memo] { btnCopy->setEnabled(!memo->toPlainText().isEmpty()); });
            editor = memo;
        } else {
            auto* line = new QLineEdit(text, box);
            line->setReadOnly(m_locked);
            if (field.FieldType == ftDate) {
                line->setFixedWidth(121);
                line->setPlaceholderText(ShortDateFormat().toLower());
            } else {
                // Date boxes get no byte limit: accept lets through only an empty one or one that
                // ParseDateText can read.
                LimitBytes(line, kMaxValueLength);
            }
            connect(line, &QLineEdit::textChanged, this,
                    [this](const QString& now) { btnCopy->setEnabled(!now.isEmpty()); });
            editor = line;
        }
        editor->setObjectName(QStringLiteral("Editor%1").arg(i));
        // This property does two jobs: eventFilter takes any widget that has it for a field, and
        // IsDateEditor reads the type from it.
        editor->setProperty("fieldType", int(field.FieldType));
        editor->installEventFilter(this);
        label->setBuddy(editor);
        QToolButton* eye = nullptr;
        QPushButton* setUp = nullptr;
        // A one-time code field is hidden whatever the secret words say. It differs from the other
        // secrets in having no strength bar and in the set-up button.
        const bool seed = IsOneTimeCodeFieldName(FromStored(field.Name));
        if (seed || IsSecretFieldName(FromStored(field.Name), m_secretWords)) {
            auto* row = new QHBoxLayout;
            row->setSpacing(2);
            row->addWidget(editor, 1);
            eye = HideSecret(editor, row, i);
            column->addLayout(row);
            // A seed's strength is not the user's to judge.
            if (auto* line = qobject_cast<QLineEdit*>(editor); line && !seed) {
                auto* strength = new TStrengthBar(box);
                strength->setObjectName(QStringLiteral("Strength%1").arg(i));
                // The box was created with its text, so no textChanged came for it and the bar
                // needs the first value by hand.
                strength->SetPassword(line->text());
                connect(line, &QLineEdit::textChanged, strength, &TStrengthBar::SetPassword);
                column->addWidget(strength);
            }
            // btnSetUpCode is a single member, so only the first one-time code field of a group
            // gets the button; further ones are still hidden like secrets.
            if (seed && !btnSetUpCode) {
                btnSetUpCode = setUp = new QPushButton(tr("Set &up one-time code..."), box);
                btnSetUpCode->setObjectName(QStringLiteral("btnSetUpCode"));
                btnSetUpCode->setEnabled(!m_locked);
                connect(btnSetUpCode, &QPushButton::clicked, this, [this, editor] {
                    // Without a value the box stays as it is. A new value only goes into the box;
                    // it reaches the item through accept, which checks it like typed text.
                    if (const std::optional<QString> value =
                            SetUpOneTimeCode(EditorText(editor), this)) {
                        if (auto* line = qobject_cast<QLineEdit*>(editor))
                            line->setText(*value);
                        else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
                            memo->setPlainText(*value);
                    }
                    editor->setFocus();
                });
                auto* setUpRow = new QHBoxLayout;
                setUpRow->addWidget(btnSetUpCode);
                setUpRow->addStretch(1);
                column->addLayout(setUpRow);
            }
        } else if (field.FieldType == ftDate) {
            // Only a date whose name is not secret comes here; a secret date has the eye and no
            // calendar. The cast below holds because the ftDate branch above made a QLineEdit.
            auto* row = new QHBoxLayout;
            row->setSpacing(2);
            row->addWidget(editor);
            auto* calendar = new TDateButton(static_cast<QLineEdit*>(editor), box);
            calendar->setObjectName(QStringLiteral("btnCalendar%1").arg(i));
            calendar->setEnabled(!m_locked);
            row->addWidget(calendar);
            row->addStretch(1);
            column->addLayout(row);
        } else {
            column->addWidget(editor);
        }
        column->addSpacing(5);
        if (previous)
            setTabOrder(previous, editor);
        // `previous` is the last stop of this field. For a one-time code field with its button the
        // chain runs editor, eye, set-up button and then the editor of the next field; a plain
        // field adds just its editor.
        previous = eye ? static_cast<QWidget*>(eye) : editor;
        if (eye)
            setTabOrder(editor, eye);
        if (setUp) {
            setTabOrder(previous, setUp);
            previous = setUp;
        }
        Editors.push_back(editor);
        // Read back from the box instead of taken from `text`, because a box may change what it is
        // given: QPlainTextEdit returns a "\r\n" as "\n". Otherwise such a value would look edited
        // and be rewritten on OK.
        m_shown.push_back(EditorText(editor));
    }
    column->addStretch(1);
    ScrollBox->setWidget(box);
    // After the fields, the two buttons that act on them, then OK.
    if (previous) {
        setTabOrder(previous, btnCopy);
        setTabOrder(btnCopy, btnMakePsw);
        setTabOrder(btnMakePsw, btnOK);
    }
    if (!Editors.empty()) {
        Editors.front()->setFocus();
        // The dialog is not on screen yet, so no FocusIn has arrived; the direct call sets
        // m_current and the two buttons from the start.
        EditorEntered(Editors.front());
    }
}

// Expects the editor to be in `row` already. It adds the eye at the end and, for a memo, a line of
// dots at the front, starts with the value hidden, and returns the eye so that BuildEditors can
// put it into the tab order.
QToolButton* TfrmItemProp::HideSecret(QWidget* editor, QHBoxLayout* row, int field)
{
    auto* eye = new QToolButton(editor->parentWidget());
    eye->setObjectName(QStringLiteral("btnShowSecret%1").arg(field));
    eye->setCheckable(true);
    eye->setAutoRaise(true);
    row->addWidget(eye, 0, Qt::AlignTop);
    // A memo has no dots of its own: a line of them stands in for it.
    QLineEdit* dots = nullptr;
    if (qobject_cast<QPlainTextEdit*>(editor)) {
        dots = new QLineEdit(SecretDots(), editor->parentWidget());
        dots->setObjectName(QStringLiteral("Editor%1Hidden").arg(field));
        dots->setReadOnly(true);
        dots->setFocusPolicy(Qt::NoFocus);
        dots->setAccessibleName(tr("Hidden value"));
        row->insertWidget(0, dots, 1, Qt::AlignTop);
    }
    // A line edit can mask its own text, so only its echo mode changes. A memo can't, so it and
    // the dots line swap places: exactly one of the two is visible.
    auto show = [this, editor, eye, dots](bool shown) {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        if (dots) {
            dots->setVisible(!shown);
            editor->setVisible(shown);
        }
        eye->setIcon(EyeIcon(shown));
        const QString action = shown ? tr("Hide password") : tr("Show password");
        eye->setAccessibleName(action);
        eye->setToolTip(action);
    };
    // The eye starts unchecked and toggled comes only with a change, so the hidden state has to be
    // applied once by hand.
    show(false);
    connect(eye, &QToolButton::toggled, this, show);
    // What a box selects goes to the primary selection by itself: a
    // secret does not stay there.
    auto takeBack = [this] { QTimer::singleShot(0, this, &ClearOwnSelection); };
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        connect(line, &QLineEdit::selectionChanged, this, takeBack);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        connect(memo, &QPlainTextEdit::selectionChanged, this, takeBack);
    // Holds the eyes of the secret fields only, so its positions do not match those of Editors.
    SecretEyes.push_back(eye);
    return eye;
}

// Needs m_attachments. The list and the buttons share their handlers, so deleting or restoring
// from the list does the same as the button. A handler asks the list for the selected file when it
// runs and does nothing without one.
QWidget* TfrmItemProp::BuildFilesTab(QWidget* parent)
{
    auto* tab = new QWidget(parent);
    auto* layout = new QVBoxLayout(tab);
    FileList = new TAttachmentList(tab);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->SetPassword(m_attachments->password);
    FileList->SetFolder(m_attachments->ListFolder(&m_edited));
    layout->addWidget(FileList, 1);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        return RowButton(*row, tab, name, caption);
    };
    btnProperties = button("btnProperties", tr("&Properties..."));
    row->addStretch(1);
    Button1 = button("Button1", tr("&Add..."));
    btnDeleteFile = button("btnDeleteFile", tr("&Delete..."));
    btnRestore = button("btnRestore", tr("&Restore..."));
    layout->addLayout(row);

    // Adding works for every item, a new or a read-only one too.
    connect(Button1, &QPushButton::clicked, this, &TfrmItemProp::Button1Click);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmItemProp::btnRestoreClick);
    connect(FileList, &TAttachmentList::RestoreRequested, this, &TfrmItemProp::btnRestoreClick);
    auto remove = [this] {
        const QString file = FileList->SelectedFile();
        if (!file.isEmpty())
            DeleteAttachedFile(FileList, *m_attachments, file);
    };
    connect(btnDeleteFile, &QPushButton::clicked, this, remove);
    connect(FileList, &TAttachmentList::DeleteRequested, this, remove);
    connect(btnProperties, &QPushButton::clicked, this, [this] {
        const QString file = FileList->SelectedFile();
        if (!file.isEmpty())
            ShowFileProperties(file, this);
    });
    auto enable = [this](bool selected) {
        for (QPushButton* command : {btnProperties, btnRestore, btnDeleteFile})
            command->setEnabled(selected);
    };
    connect(FileList, &TAttachmentList::FileSelected, this, enable);
    // The three commands for a selected file start disabled until FileSelected reports one.
    // Button1 is not among them, as adding needs no selection.
    enable(false);
    return tab;
}

// Needs m_attachments->kept. The list shows one row per former version; the three buttons act on
// its current row.
QWidget* TfrmItemProp::BuildHistoryTab(QWidget* parent)
{
    auto* tab = new QWidget(parent);
    auto* layout = new QVBoxLayout(tab);
    HistoryList = new QTreeWidget(tab);
    HistoryList->setObjectName(QStringLiteral("HistoryList"));
    HistoryList->setAccessibleName(tr("Former versions"));
    HistoryList->setRootIsDecorated(false);
    HistoryList->setUniformRowHeights(true);
    HistoryList->setHeaderLabels({tr("Date"), tr("Changed"), tr("Values")});
    layout->addWidget(HistoryList, 1);
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        return RowButton(*row, tab, name, caption);
    };
    btnShowVersion = button("btnShowVersion", tr("Sho&w..."));
    row->addStretch(1);
    btnRestoreVersion = button("btnRestoreVersion", tr("Restore &this version"));
    btnDeleteVersion = button("btnDeleteVersion", tr("Delete &version..."));
    layout->addLayout(row);
    connect(btnShowVersion, &QPushButton::clicked, this, &TfrmItemProp::ShowVersion);
    connect(HistoryList, &QTreeWidget::itemDoubleClicked, this, &TfrmItemProp::ShowVersion);
    connect(btnRestoreVersion, &QPushButton::clicked, this, &TfrmItemProp::RestoreVersion);
    connect(btnDeleteVersion, &QPushButton::clicked, this, &TfrmItemProp::DeleteVersion);
    // A locked item still lets its versions be looked at, but neither restored nor deleted.
    connect(HistoryList, &QTreeWidget::currentItemChanged, this, [this] {
        const bool chosen = HistoryList->currentItem() != nullptr;
        btnShowVersion->setEnabled(chosen);
        btnRestoreVersion->setEnabled(chosen && !m_locked);
        btnDeleteVersion->setEnabled(chosen && !m_locked);
    });
    // Has to come last: it sets the state of the three buttons, and the handler above uses them as
    // soon as a row becomes current.
    FillHistory();
    return tab;
}

namespace {

// A kept date is stored as a date and not as text. Going through TValue gives it the same form
// that GetAsText gives the editor boxes.
QString KeptText(const TKeptValue& value)
{
    if (value.type != ftDate)
        return FromStored(value.text);
    TValue date(ftDate);
    date.SetDate(value.date);
    return date.GetAsText();
}

} // namespace

// Loads the versions anew and rebuilds the rows. This replaces m_versions, so a reference to one
// of its elements must not be used after the call.
void TfrmItemProp::FillHistory()
{
    m_versions = m_attachments->kept->Versions(m_edited.Key);
    HistoryList->clear();
    for (std::size_t i = 0; i < m_versions.size(); ++i) {
        const TItemVersion& version = m_versions[i];
        QStringList values;
        // simplified() turns line breaks and runs of spaces into single spaces, so a memo of
        // several lines still fits into its one row.
        for (const TKeptValue& value : version.item.values) {
            // A secret shows as dots here; "Show..." can show it.
            QString text = IsSecretFieldName(FromStored(value.field), m_secretWords)
                               ? SecretDots()
                               : KeptText(value).simplified();
            values << text;
        }
        auto* entry = new QTreeWidgetItem(
            HistoryList,
            {QLocale().toString(daycount::ToDateTime(version.replaced), QLocale::ShortFormat),
             version.changed.join(QStringLiteral(", ")), values.join(QStringLiteral(" | "))});
        // The row remembers its index in m_versions; ShowVersion, RestoreVersion and DeleteVersion
        // find their version through it.
        entry->setData(0, Qt::UserRole, int(i));
    }
    // Only the date and the changed fields are fitted to their contents; the values, in the last
    // column, get the width that is left.
    for (int column = 0; column < 2; ++column)
        HistoryList->resizeColumnToContents(column);
    if (HistoryList->topLevelItemCount() > 0)
        HistoryList->setCurrentItem(HistoryList->topLevelItem(0));
    // Set here as well, because a list that was empty and stays empty has no change of current
    // row, and the buttons would keep their initial enabled state.
    const bool chosen = HistoryList->currentItem() != nullptr;
    btnShowVersion->setEnabled(chosen);
    btnRestoreVersion->setEnabled(chosen && !m_locked);
    btnDeleteVersion->setEnabled(chosen && !m_locked);
}

// Shows one version in a read-only window. Secrets appear as dots until the box is ticked, and
// ticking it fills the text again from the same version.
void TfrmItemProp::ShowVersion()
{
    const QTreeWidgetItem* entry = HistoryList->currentItem();
    if (!entry)
        return;
    const TItemVersion& version = m_versions[std::size_t(entry->data(0, Qt::UserRole).toInt())];
    QDialog view(this);
    view.setObjectName(QStringLiteral("frmVersion"));
    view.setWindowTitle(tr("Version of %1").arg(entry->text(0)));
    auto* layout = new QVBoxLayout(&view);
    auto* text = new QPlainTextEdit(&view);
    text->setObjectName(QStringLiteral("VersionText"));
    text->setAccessibleName(tr("The version's values"));
    text->setReadOnly(true);
    auto* secrets = new QCheckBox(tr("Show &secrets"), &view);
    secrets->setObjectName(QStringLiteral("cbShowSecrets"));
    // Refers to `version` and other locals by reference. That holds because exec() returns only
    // when the window is closed, and the connection ends with `view`.
    auto fill = [&, text, secrets] {
        QStringList lines;
        for (const TKeptValue& value : version.item.values) {
            const bool hidden =
                IsSecretFieldName(FromStored(value.field), m_secretWords) && !secrets->isChecked();
            lines << FromStored(value.field) + QStringLiteral(": ") +
                         (hidden ? SecretDots() : KeptText(value));
        }
        text->setPlainText(lines.join(QLatin1Char('\n')));
    };
    connect(secrets, &QCheckBox::toggled, &view, fill);
    fill();
    layout->addWidget(text, 1);
    layout->addWidget(secrets);
    // Close has the reject role in a button box, so `rejected` is the signal to connect.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(380, 260);
    view.exec();
}

// Puts the values of the chosen version into both m_edited and the boxes, replacing what was typed
// there. m_edited is the working copy, so Cancel still drops all of it.
void TfrmItemProp::RestoreVersion()
{
    const QTreeWidgetItem* entry = HistoryList->currentItem();
    if (!entry || m_locked || !m_edited.Group)
        return;
    const TItemVersion& version = m_versions[std::size_t(entry->data(0, Qt::UserRole).toInt())];
    // The values as the group's fields take them now; OK saves them, and
    // what they replace becomes a version in its turn.
    const std::unique_ptr<TItemObject> made = version.item.Make(*m_edited.Group);
    for (std::size_t i = 0; i < Editors.size() && int(i) < made->Values.Count(); ++i) {
        // Fills the gap up to field i, each value with the type of its own field. With 2 values
        // and i = 3, the loop adds those for fields 2 and 3.
        while (m_edited.Values.Count() <= int(i))
            m_edited.Values.Add(TValue(m_edited.Group->Fields[m_edited.Values.Count()]->FieldType));
        *m_edited.Values[int(i)] = *made->Values[int(i)];
        const QString text = made->Values[int(i)]->GetAsText();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(Editors[i]))
            memo->setPlainText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(Editors[i]))
            line->setText(text);
        // Makes the box count as unchanged, so accept leaves the value copied above as it is
        // instead of reading it back from its text. Typing in the box afterwards counts as an edit
        // again.
        m_shown[i] = EditorText(Editors[i]);
    }
    Pages->setCurrentIndex(0);
    if (!Editors.empty())
        Editors.front()->setFocus();
}

// Takes effect at once, without waiting for OK, and Cancel does not bring the version back; hence
// the question first.
void TfrmItemProp::DeleteVersion()
{
    const QTreeWidgetItem* entry = HistoryList->currentItem();
    if (!entry || m_locked)
        return;
    const TItemVersion& version = m_versions[std::size_t(entry->data(0, Qt::UserRole).toInt())];
    if (!ConfirmDialog(tr("Delete the version of %1 for good?").arg(entry->text(0)),
                       btnDeleteVersion, 20, -5))
        return;
    if (!m_attachments->kept->RemoveVersion(version.id))
        ErrorDialog(tr("The version could not be deleted."), btnDeleteVersion, 20, -5);
    // Runs after a failure too, so that the list shows what is really kept. `version` must not be
    // used from here on, since m_versions has been replaced.
    FillHistory();
}

void TfrmItemProp::Button1Click()
{
    const QStringList sources = ChooseFilesToAttach(this, tr("All Files (*)"), *m_attachments);
    if (sources.isEmpty())
        return;
    // The callback lists the folder again, so that new files show up in the tab. m_undo goes along
    // so that OK can keep and Cancel take back what was attached.
    AttachFiles(
        this, *m_attachments, m_edited, sources,
        [this](const QString&) { FileList->SetFolder(m_attachments->ListFolder(&m_edited)); },
        m_undo.get());
}

void TfrmItemProp::btnRestoreClick()
{
    const QString file = FileList->SelectedFile();
    if (file.isEmpty())
        return;
    // Asks for the target first; without one nothing is restored.
    const QString target =
        ChooseRestoreTarget(this, *m_attachments, m_edited.Key, FileList->SelectedName());
    if (!target.isEmpty())
        RestoreFile(this, *m_attachments, file, target);
}

// m_shown and the later comparisons with it both read the boxes through here, so they see a text
// in the same form. The text is not trimmed, so an added space counts as an edit.
QString TfrmItemProp::EditorText(const QWidget* editor)
{
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(editor))
        return memo->toPlainText();
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    return QString();
}

// Follows the focus through the fields and the two buttons. Entering a field makes it m_current.
// Going from a field to btnCopy keeps both buttons enabled, while going to the tab bar or to OK
// disables them. No event is held back; each goes on to QDialog.
bool TfrmItemProp::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool field = widget && widget->property("fieldType").isValid();
    if (field && event->type() == QEvent::FocusIn) {
        EditorEntered(widget);
    } else if ((field || widget == btnCopy || widget == btnMakePsw) &&
               event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Leaving the fields; a message or a menu taking the focus for a
        // moment is not, nor is going to a field's eye or to the two buttons
        // (the focus has moved on by now).
        QWidget* now = QApplication::focusWidget();
        // Only the buttons change; m_current keeps pointing to the last field, and entering a
        // field sets the buttons again.
        if (!now || (now != btnCopy && now != btnMakePsw && !ScrollBox->isAncestorOf(now))) {
            btnCopy->setEnabled(false);
            btnMakePsw->setEnabled(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Makes the box the target of both buttons. Without an asSet command the password button stays
// disabled, and its menu with it.
void TfrmItemProp::EditorEntered(QWidget* editor)
{
    m_current = editor;
    btnCopy->setEnabled(!EditorText(editor).isEmpty());
    // A date takes no password.
    btnMakePsw->setEnabled(!m_locked && !IsDateEditor(editor) && bool(m_passwords.asSet));
}

void TfrmItemProp::btnCopyClick()
{
    QWidget* editor = m_current;
    if (!editor)
        return;
    // The selection, or the whole text when nothing is selected; the caret
    // stays where it was.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Remembered first, since the selection is dropped after copying and the caret has to be
        // put back.
        const int caret = line->cursorPosition();
        // Every field is copied through CopySecretText, not just those with secret names.
        CopySecretText(line->hasSelectedText() ? line->selectedText() : line->text());
        line->deselect();
        line->setCursorPosition(caret);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        QTextCursor cursor = memo->textCursor();
        const int caret = cursor.position();
        // Goes through the document fragment because QTextCursor::selectedText() has U+2029 in
        // place of line breaks; this way the copied lines are separated by ordinary newlines.
        CopySecretText(cursor.hasSelection() ? cursor.selection().toPlainText()
                                             : memo->toPlainText());
        cursor.clearSelection();
        cursor.setPosition(caret);
        memo->setTextCursor(cursor);
    }
}

// Runs one of the password commands for the box that had the focus last. The conditions are tested
// here too, so a call for a date, a locked item or an empty command changes nothing.
void TfrmItemProp::FillPassword(const std::function<QString()>& command)
{
    // Taken before the command runs: the command may open a window of its own, and the password
    // still belongs to the box it was asked for.
    QWidget* editor = m_current;
    if (!command || !editor || m_locked || IsDateEditor(editor))
        return;
    const QString password = command();
    // A null string means that no password was made, and the box keeps its text. The test is
    // isNull, so an empty string that is not null would clear the box.
    if (password.isNull())
        return;
    // The whole text of the box is replaced.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(password);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        memo->setPlainText(password);
    editor->setFocus();
}

// Needs m_agent. The tab starts from m_agent->mark but does not write to it; accept does that, so
// Cancel leaves the mark as it was.
QWidget* TfrmItemProp::BuildAgentTab(QWidget* parent)
{
    auto* tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("AgentSheet"));
    auto* layout = new QVBoxLayout(tab);
    auto* where = new QLabel(tr("The item's OpenSSH private key: in a field named \"SSH key\" or "
                                "\"Private key\", or attached. A passphrase it has is the item's "
                                "secret field."),
                             tab);
    where->setWordWrap(true);
    layout->addWidget(where);
    cbAgentAdd = new QCheckBox(tr("Add to the agent while this database is &open"), tab);
    cbAgentAdd->setObjectName(QStringLiteral("cbAgentAdd"));
    cbAgentAdd->setChecked(m_agent->mark.addOnOpen);
    layout->addWidget(cbAgentAdd);
    cbAgentConfirm = new QCheckBox(tr("Ask &before each use"), tab);
    cbAgentConfirm->setObjectName(QStringLiteral("cbAgentConfirm"));
    cbAgentConfirm->setChecked(m_agent->mark.confirm);
    layout->addWidget(cbAgentConfirm);
    auto* lifetime = new QHBoxLayout;
    cbAgentLifetime = new QCheckBox(tr("Re&move after"), tab);
    cbAgentLifetime->setObjectName(QStringLiteral("cbAgentLifetime"));
    seAgentMinutes = new QSpinBox(tab);
    seAgentMinutes->setObjectName(QStringLiteral("seAgentMinutes"));
    seAgentMinutes->setAccessibleName(tr("Minutes before the agent removes the key"));
    seAgentMinutes->setRange(1, 24 * 60);
    seAgentMinutes->setSuffix(tr(" minutes"));
    // A lifetime of 0 stands for no limit, which the spin box can't show as its range starts at 1.
    // With 0 it shows 60, disabled, as a proposal; with 15 it shows 15 and the box beside it is
    // ticked.
    seAgentMinutes->setValue(m_agent->mark.lifetimeMinutes > 0 ? m_agent->mark.lifetimeMinutes
                                                               : 60);
    cbAgentLifetime->setChecked(m_agent->mark.lifetimeMinutes > 0);
    // The check box was set before the connection below exists, so the spin box needs its first
    // state by hand.
    seAgentMinutes->setEnabled(cbAgentLifetime->isChecked());
    connect(cbAgentLifetime, &QCheckBox::toggled, seAgentMinutes, &QWidget::setEnabled);
    lifetime->addWidget(cbAgentLifetime);
    lifetime->addWidget(seAgentMinutes);
    lifetime->addStretch(1);
    layout->addLayout(lifetime);
    auto* row = new QHBoxLayout;
    btnAgentAdd = new QPushButton(tr("Add &now"), tab);
    btnAgentAdd->setObjectName(QStringLiteral("btnAgentAdd"));
    btnAgentAdd->setAutoDefault(false);
    btnAgentRemove = new QPushButton(tr("&Remove now"), tab);
    btnAgentRemove->setObjectName(QStringLiteral("btnAgentRemove"));
    btnAgentRemove->setAutoDefault(false);
    row->addWidget(btnAgentAdd);
    row->addWidget(btnAgentRemove);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    // Both buttons use the item as it stands in the boxes, saved or not. CurrentItem returns a
    // temporary that lives only until the call ends, so addNow and removeNow must not hold on to
    // it.
    connect(btnAgentAdd, &QPushButton::clicked, this, [this] {
        if (m_agent->addNow)
            m_agent->addNow(*CurrentItem(), AgentMark());
    });
    connect(btnAgentRemove, &QPushButton::clicked, this, [this] {
        if (m_agent->removeNow)
            m_agent->removeNow(*CurrentItem());
    });
    return tab;
}

// Without the agent tab there are no boxes to read: the mark comes back as it was given, or as a
// default one when there is no agent data. An unticked "Remove after" gives 0 minutes, whatever
// the spin box shows.
TSshAgentMark TfrmItemProp::AgentMark() const
{
    TSshAgentMark mark;
    if (!cbAgentAdd)
        return m_agent ? m_agent->mark : mark;
    mark.addOnOpen = cbAgentAdd->isChecked();
    mark.confirm = cbAgentConfirm->isChecked();
    mark.lifetimeMinutes = cbAgentLifetime->isChecked() ? seAgentMinutes->value() : 0;
    return mark;
}

// Makes a copy of the item with the edited texts applied, leaving m_edited alone. It does the
// conversion of accept but not its checks, and nothing is saved by it.
std::unique_ptr<TItemObject> TfrmItemProp::CurrentItem() const
{
    auto item = std::make_unique<TItemObject>(m_edited.Group, TItemObject::TLoaded{});
    item->Assign(m_edited);
    const TGroupObject* group = m_edited.Group;
    for (std::size_t i = 0; i < Editors.size(); ++i) {
        // One value per step is enough, because i grows by one: with 2 values and 4 boxes, i = 2
        // adds the third and i = 3 the fourth.
        if (int(i) >= item->Values.Count())
            item->Values.Add(TValue(group->Fields[int(i)]->FieldType));
        if (const QString text = EditorText(Editors[i]); text != m_shown[i])
            item->Values[int(i)]->SetAsText(text);
    }
    return item;
}

// Checks first and writes afterwards: dates, then one-time codes, and only when all of them pass
// are the values stored. A box that fails gets the message and the focus, and m_edited has not
// been touched by then.
void TfrmItemProp::accept()
{
    // Every date box first: the first one that holds no date keeps the dialog.
    for (QWidget* editor : Editors) {
        // Trimmed for the check only, so a date box holding nothing but spaces passes as empty.
        const QString text = EditorText(editor).trimmed();
        if (IsDateEditor(editor) && !text.isEmpty() && !ParseDateText(text).isValid()) {
            ErrorDialog(QStringLiteral("'%1'").arg(EditorText(editor)) + tr(" - not valid date!") +
                            QLatin1Char('\n') + DateFormatsHint(),
                        editor, 20, -5);
            editor->setFocus();
            return;
        }
    }
    const TGroupObject* group = m_edited.Group;
    // A one-time code field takes only what makes codes; one left as it was
    // stays whatever it holds.
    for (std::size_t i = 0; group && i < Editors.size() && int(i) < group->Fields.Count(); ++i) {
        const QString text = EditorText(Editors[i]);
        // Clearing the field is allowed as well: an empty text needs no valid settings.
        if (text == m_shown[i] || text.trimmed().isEmpty() ||
            !IsOneTimeCodeFieldName(FromStored(group->Fields[int(i)]->Name)))
            continue;
        const TOtpReading reading = ReadOtpSettings(text);
        if (!reading.settings) {
            ErrorDialog(reading.error, Editors[i], 20, -5);
            Editors[i]->setFocus();
            return;
        }
    }
    for (std::size_t i = 0; i < Editors.size(); ++i) {
        const QString text = EditorText(Editors[i]);
        // Comes before the test for changes, so that the item ends up with a value for each box,
        // even for boxes left alone. `group` can't be null here, since without a group there are
        // no editors.
        if (int(i) >= m_edited.Values.Count())
            m_edited.Values.Add(TValue(group->Fields[int(i)]->FieldType));
        TValue& value = *m_edited.Values[int(i)];
        if (text == m_shown[i])
            continue; // unchanged: the stored value stays exactly as it was
        value.SetAsText(text);
    }
    // Reached only after every check has passed. Before that the dialog may still be cancelled,
    // and the files attached must remain undoable.
    if (m_undo)
        m_undo->Keep();
    // The caller reads the new settings from the structure it passed in; there is no other way
    // back for them.
    if (m_agent)
        m_agent->mark = AgentMark();
    QDialog::accept();
}

// Defined here and not in the header because deleting m_undo needs the complete TAttachUndo, which
// attachundo.h provides in this file.
TfrmItemProp::~TfrmItemProp() = default;

// Also reached by Escape and by closing the window, which QDialog turns into reject(). For a
// locked item the undo is skipped, so files attached to it stay after Cancel.
void TfrmItemProp::reject()
{
    if (m_undo && !m_locked)
        m_undo->Undo();
    QDialog::reject();
}

// For a new item: the item is returned to the caller on OK and destroyed on Cancel.
std::unique_ptr<TItemObject> RunItemDialog(TGroupObject& group, bool databaseReadOnly,
                                           QWidget* parent, const TPasswordCommands& passwords,
                                           const TAttachmentContext* attachments,
                                           const QStringList& secretWords, TSshAgentTab* agent)
{
    // Created now: its stamps and key name the moment the dialog opened,
    // or the first free second after it: a key no other item or database
    // has, so that its folder of files is its own.
    auto item = std::make_unique<TItemObject>(&group);
    item->Key = (attachments ? attachments->files : TAttachedFiles(QString()))
                    .FreeKey(QDateTime::currentDateTime(), group);
    // The key must be set by now, as the dialog uses it from its constructor on, for the undo of
    // attached files.
    TfrmItemProp dialog(*item, true, databaseReadOnly, passwords, parent, attachments, secretWords,
                        agent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return item;
}

// For an existing item: it is changed only after OK, and then assigned in place, so pointers to it
// stay valid.
bool RunItemDialog(TItemObject& item, bool databaseReadOnly, QWidget* parent,
                   const TPasswordCommands& passwords, const TAttachmentContext* attachments,
                   const QStringList& secretWords, TSshAgentTab* agent)
{
    const std::unique_ptr<TItemObject> edited =
        EditItemCopy(item, databaseReadOnly, parent, passwords, attachments, secretWords, agent);
    if (!edited)
        return false;
    item.Assign(*edited);
    return true;
}

// Edits a copy and returns it, or null after Cancel. The item passed in is const and stays as it
// is; it is up to the caller to apply the copy.
std::unique_ptr<TItemObject> EditItemCopy(const TItemObject& item, bool databaseReadOnly,
                                          QWidget* parent, const TPasswordCommands& passwords,
                                          const TAttachmentContext* attachments,
                                          const QStringList& secretWords, TSshAgentTab* agent)
{
    auto edited = std::make_unique<TItemObject>(item.Group, TItemObject::TLoaded{});
    edited->Assign(item);
    TfrmItemProp dialog(*edited, false, databaseReadOnly, passwords, parent, attachments,
                        secretWords, agent);
    // Only the group's own flag is looked at here. It marks the title and disables OK, so such a
    // dialog can only be closed through Cancel.
    if (item.Group && item.Group->ReadOnly) {
        dialog.setWindowTitle(dialog.windowTitle() + QObject::tr(" (Read-only)"));
        dialog.btnOK->setEnabled(false);
    }
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return edited;
}
