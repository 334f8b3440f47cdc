/*
 * Builds a form of three labelled number boxes from the figures passed in. A local helper makes
 * each label and box as one row of a grid, and the constructor keeps the boxes in public members.
 * OK and Cancel only close the dialog with a result; the caller reads the boxes itself after an
 * accepted exec().
 */
#include "historyoptionsdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmHistoryOptions::TfrmHistoryOptions(int versions, int versionDays, int deletedDays,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHistoryOptions"));
    setWindowTitle(tr("History"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(tr("Kept beside each database, with its attached files and under its "
                               "password; never in the database file itself."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* grid = new QGridLayout;
    // Captures the constructor's locals by reference, so it may only be called while the
    // constructor runs.
    auto spin = [&](const char* name, const QString& caption, const QString& accessible, int top,
                    int value, int row) {
        auto* label = new QLabel(caption, this);
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // The range must come before the value: a spin box starts out at 0 to 99, so 365 days set
        // first would be cut to 99. A figure beyond `top` is lowered to it, 5000 days to 3650.
        box->setRange(0, top);
        box->setValue(value);
        box->setAccessibleName(accessible);
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        return box;
    };
    edHistoryVersions = spin("edHistoryVersions", tr("&Versions kept of each item (0 none):"),
                             tr("Versions kept of each item"), 100, versions, 0);
    edHistoryDays = spin("edHistoryDays", tr("Versions kept for (&days, 0 no limit):"),
                         tr("Days versions are kept"), 3650, versionDays, 1);
    edDeletedDays = spin("edDeletedDays", tr("Dele&ted items kept for (days, 0 none):"),
                         tr("Days deleted items are kept"), 365, deletedDays, 2);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
