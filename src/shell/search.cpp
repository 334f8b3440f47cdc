// The search: from the panel's text to each item that holds it, in turn.
#include "main.h"

#include "groupbar.h"
#include "groupselector.h"
#include "itemcardpanel.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "itemsearch.h"
#include "model.h"
#include "msgdialog.h"
#include "searchpanel.h"
#include "urlview.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeView>

void TfrmStrova::btnFindClick()
{
    // isHidden tells the panel's own state even while its window is not shown, so this is a true
    // toggle.
    SearchPanel->setVisible(SearchPanel->isHidden());
    Commands->Action(TCommand::Find)->setChecked(!SearchPanel->isHidden());
    if (!SearchPanel->isHidden())
        SearchPanel->cbFind->setFocus();
}

void TfrmStrova::miFindClick()
{
    if (!Repository() || Repository()->Groups->Count() == 0)
        return;
    PageControl->setCurrentWidget(GroupsSheet);
    btnFindClick();
}

void TfrmStrova::SetSearching(bool searching)
{
    // The walk waits for the user at every hit: nothing may change or close
    // the database meanwhile.
    Searching = searching;
    menuBar()->setEnabled(!searching);
    Standard->setEnabled(!searching);
    CommonPanel->setEnabled(!searching);
    SearchPanel->setEnabled(!searching);
    ItemsPanel->ItemViews->setEnabled(!searching);
}

void TfrmStrova::SearchItems(const QString& text, bool matchCase)
{
    // A request that comes while a walk still waits in its dialog is dropped, so two walks never
    // overlap.
    if (text.isEmpty() || !Repository() || Searching)
        return;
    SetSearching(true);
    // The maximum is at least 1, because a range of 0 to 0 would show a busy indicator.
    ProgressBar->setRange(0, std::max(Repository()->TotalItems(), 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Only the marking in the item card gets the upper-cased pattern; FindNextItem takes the text
    // as typed, with the flag.
    const QString pattern = matchCase ? text : text.toUpper();
    bool found = false;
    // The groups cannot change while the commands are disabled; the
    // database may only close, which ends the walk.
    std::optional<TItemPlace> hit = FindNextItem(*Repository()->Groups, text, matchCase);
    while (hit) {
        // Counts the items up to and including the hit: item 3 of group 2, after groups of 10 and
        // 5 items, gives 4 + 10 + 5 = 19.
        int walked = hit->item + 1;
        for (int g = 0; g < hit->group; ++g)
            walked += Repository()->Groups->At(g)->Items.Count();
        ProgressBar->setValue(walked);
        found = true;
        ShowSearchHit(*Repository()->Groups->At(hit->group), hit->item, pattern, matchCase);
        SearchPanel->AddToHistory(text);
        // The order matters: the database and the close request are tested after the dialog, as
        // both may have changed while it was open.
        if (!ConfirmDialog(tr("Find next?")) || !Repository() || CloseRequested)
            break;
        // Goes on one position past the hit, or the same item would be found again.
        hit = FindNextItem(*Repository()->Groups, text, matchCase, {hit->group, hit->item + 1});
    }
    ProgressBar->hide();
    SetSearching(false);
    if (!found && Repository() && !CloseRequested)
        WarningDialog(tr("Search string ") + QStringLiteral("'%1'").arg(text) + tr(" not found!"));
    // A close asked for during the walk is carried out now, queued so that this method has
    // returned before the window closes.
    if (CloseRequested)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmStrova::ShowSearchHit(TGroupObject& group, int position, const QString& pattern,
                               bool matchCase)
{
    // The group's items must be listed before the row is selected, since the position counts
    // within that group.
    Groups->Mark(group.Id);
    ShowGroupItems(&group);
    ItemsPanel->SelectRow(position);
    if (!ItemCard->isHidden())
        ItemCard->MarkFirst(pattern, matchCase);
}
