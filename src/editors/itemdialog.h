#pragma once

#include "fieldroles.h"
#include "sshagentmarks.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "keptrecord.h"

class QHBoxLayout;
class QLabel;
class TAttachmentList;
class TAttachUndo;
struct TAttachmentContext;
class QCheckBox;
class QMenu;
class QSpinBox;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QToolButton;
class TGroupObject;
class TItemObject;

// Where the item dialog's password commands get a password: each gives one,
// or a null text (after saying why) to leave the box as it is.
struct TPasswordCommands
{
    std::function<QString()> asSet;        // the "Create password" button: the generator's settings
    std::function<QString()> fromDialog;   // Open "Generator"...
    std::function<QString()> casual;       // Casual password
    std::function<QString()> goodLooking;  // "Good-looking" password
    std::function<QString()> fromTemplate; // Use template
    std::function<QString()> passphrase;   // Passphrase
};

// The "SSH agent" tab: the item's choices for its key in the agent (the
// dialog leaves them in `mark` on OK), and the commands that act on the
// key as the dialog holds it, at once.
struct TSshAgentTab
{
    TSshAgentMark mark;
    std::function<void(const TItemObject& item, const TSshAgentMark& mark)> addNow;
    std::function<void(const TItemObject& item)> removeNow;
};

// The item dialog: one labelled editor per field of the group, the kind of
// editor following the field's type. It edits a working copy of the item.
class TfrmItemProp : public QDialog
{
    Q_OBJECT

public:
    // Without `attachments` the dialog has no " Files " tab.
    // Fields whose names hold one of `secretWords` show dots until their
    // eye button shows them.
    TfrmItemProp(TItemObject& edited, bool isNew, bool databaseReadOnly,
                 const TPasswordCommands& passwords = {}, QWidget* parent = nullptr,
                 const TAttachmentContext* attachments = nullptr,
                 const QStringList& secretWords = DefaultSecretWords(),
                 TSshAgentTab* agent = nullptr);
    ~TfrmItemProp() override;

    // The editors in field order: QLineEdit for text and date fields,
    // QPlainTextEdit for memo fields.
    std::vector<QWidget*> Editors;
    std::vector<QLabel*> Labels;
    // The eye buttons of the secret fields, in field order.
    std::vector<QToolButton*> SecretEyes;
    QScrollArea* ScrollBox;
    QToolButton* btnCopy;
    QToolButton* btnMakePsw;
    QPushButton* btnOK;
    // The " Files " tab; null without it.
    TAttachmentList* FileList = nullptr;
    QPushButton* Button1 = nullptr; // "Add..."
    QPushButton* btnRestore = nullptr;
    QPushButton* btnDeleteFile = nullptr;
    QPushButton* btnProperties = nullptr;
    // "Set up one-time code..." under the first one-time code field; none
    // without such a field.
    QPushButton* btnSetUpCode = nullptr;
    // The "SSH agent" tab; null without it.
    QCheckBox* cbAgentAdd = nullptr;
    QCheckBox* cbAgentConfirm = nullptr;
    QCheckBox* cbAgentLifetime = nullptr;
    QSpinBox* seAgentMinutes = nullptr;
    QPushButton* btnAgentAdd = nullptr;
    QPushButton* btnAgentRemove = nullptr;

    // The choices the "SSH agent" tab shows now.
    TSshAgentMark AgentMark() const;
    // The item as the editors hold it now, not yet stored.
    std::unique_ptr<TItemObject> CurrentItem() const;
    // The "History" tab: an existing item's former versions; null without it.
    QTreeWidget* HistoryList = nullptr;
    QPushButton* btnShowVersion = nullptr;
    QPushButton* btnRestoreVersion = nullptr;
    QPushButton* btnDeleteVersion = nullptr;
    QTabWidget* Pages = nullptr;

    static QString EditorText(const QWidget* editor);

public slots:
    void accept() override;
    // Cancel also takes back the files added meanwhile, unless OK was never
    // possible (a read-only item keeps what was added to it).
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildEditors();
    // Puts the eye button of a secret field after its editor in `row`.
    QToolButton* HideSecret(QWidget* editor, QHBoxLayout* row, int field);
    QWidget* BuildFilesTab(QWidget* parent);
    QWidget* BuildAgentTab(QWidget* parent);
    QWidget* BuildHistoryTab(QWidget* parent);
    void FillHistory();
    // The versions' values in the editors, exactly, for OK to save.
    void RestoreVersion();
    void ShowVersion();
    void DeleteVersion();
    void Button1Click();
    void btnRestoreClick();
    void EditorEntered(QWidget* editor);
    void btnCopyClick();
    // Puts a password from `command` into the box that has the focus.
    void FillPassword(const std::function<QString()>& command);

    TItemObject& m_edited;
    bool m_isNew;
    bool m_locked;
    TPasswordCommands m_passwords;
    const TAttachmentContext* m_attachments;
    QStringList m_secretWords;
    TSshAgentTab* m_agent;
    std::unique_ptr<TAttachUndo> m_undo;
    // What each editor showed at first: an editor left as it was keeps its
    // stored value exactly (a date's time of day, bytes that are no UTF-8).
    std::vector<QString> m_shown;
    QWidget* m_current = nullptr;
    std::vector<TItemVersion> m_versions;
};

// A new item of the group, or none when the dialog was cancelled. The item
// is not yet in the group; its key is one no item or folder has yet.
std::unique_ptr<TItemObject> RunItemDialog(TGroupObject& group, bool databaseReadOnly,
                                           QWidget* parent, const TPasswordCommands& passwords = {},
                                           const TAttachmentContext* attachments = nullptr,
                                           const QStringList& secretWords = DefaultSecretWords(),
                                           TSshAgentTab* agent = nullptr);
// Edits an existing item; true on OK (the item then has the new values).
// Cancel also takes back the files added meanwhile.
bool RunItemDialog(TItemObject& item, bool databaseReadOnly, QWidget* parent,
                   const TPasswordCommands& passwords = {},
                   const TAttachmentContext* attachments = nullptr,
                   const QStringList& secretWords = DefaultSecretWords(),
                   TSshAgentTab* agent = nullptr);
// The item as edited in the dialog, a copy for the caller to apply; none
// after Cancel. The item itself is left as it is (its files, attached or
// removed in the dialog, are not: they are kept beside the database).
std::unique_ptr<TItemObject> EditItemCopy(const TItemObject& item, bool databaseReadOnly,
                                          QWidget* parent, const TPasswordCommands& passwords = {},
                                          const TAttachmentContext* attachments = nullptr,
                                          const QStringList& secretWords = DefaultSecretWords(),
                                          TSshAgentTab* agent = nullptr);
