#include "secretserviceoptions.h"

#include "optionsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSecretServiceOptionsBox::TSecretServiceOptionsBox(const TSecretServiceOptions& options,
                                                   QWidget* parent)
    : QGroupBox(tr("Keep other programs' &passwords (Secret Service)"), parent)
{
    setObjectName(QStringLiteral("gbSecretService"));
    setCheckable(true);
    setChecked(options.enabled);
    auto* layout = new QGridLayout(this);
    auto* databaseLabel = new QLabel(tr("Da&tabase:"), this);
    edSecretDatabase = new QLineEdit(options.database, this);
    edSecretDatabase->setObjectName(QStringLiteral("edSecretDatabase"));
    edSecretDatabase->setAccessibleName(tr("Database of other programs' passwords"));
    edSecretDatabase->setPlaceholderText(tr("The database that is open"));
    databaseLabel->setBuddy(edSecretDatabase);
    btnSecretDatabase = new QPushButton(tr("Br&owse..."), this);
    btnSecretDatabase->setObjectName(QStringLiteral("btnSecretDatabase"));
    btnSecretDatabase->setAccessibleName(tr("Browse for the database"));
    auto* groupLabel = new QLabel(tr("&Group:"), this);
    edSecretGroup = new QLineEdit(options.group, this);
    edSecretGroup->setObjectName(QStringLiteral("edSecretGroup"));
    edSecretGroup->setAccessibleName(tr("Group of other programs' passwords"));
    groupLabel->setBuddy(edSecretGroup);
    cbEncryptedOnly = new QCheckBox(tr("Only en&crypted sessions"), this);
    cbEncryptedOnly->setObjectName(QStringLiteral("cbEncryptedOnly"));
    cbEncryptedOnly->setChecked(options.encryptedOnly);
    cbAskNothing =
        new QCheckBox(tr("Let programs read without asking (as &most keyrings do)"), this);
    cbAskNothing->setObjectName(QStringLiteral("cbAskNothing"));
    cbAskNothing->setChecked(options.askNothing);
    lblSecretState = new QLabel(this);
    lblSecretState->setObjectName(QStringLiteral("lblSecretState"));
    lblSecretState->setWordWrap(true);
    btnTakeOver = new QPushButton(tr("Take o&ver for this run"), this);
    btnTakeOver->setObjectName(QStringLiteral("btnTakeOver"));
    btnTakeOver->hide();
    btnAllowed = new QPushButton(tr("Programs alwa&ys allowed..."), this);
    btnAllowed->setObjectName(QStringLiteral("btnAllowed"));
    layout->addWidget(databaseLabel, 0, 0);
    layout->addWidget(edSecretDatabase, 0, 1);
    layout->addWidget(btnSecretDatabase, 0, 2);
    layout->addWidget(groupLabel, 1, 0);
    layout->addWidget(edSecretGroup, 1, 1, 1, 2);
    layout->addWidget(cbEncryptedOnly, 2, 0, 1, 3);
    layout->addWidget(cbAskNothing, 3, 0, 1, 3);
    layout->addWidget(lblSecretState, 4, 0, 1, 2);
    layout->addWidget(btnTakeOver, 4, 2);
    layout->addWidget(btnAllowed, 5, 0, 1, 3, Qt::AlignLeft);
    layout->setColumnStretch(1, 1);
    connect(btnSecretDatabase, &QPushButton::clicked, this, &TSecretServiceOptionsBox::Browse);
    connect(btnTakeOver, &QPushButton::clicked, this, &TSecretServiceOptionsBox::TakeOverRequested);
    connect(btnAllowed, &QPushButton::clicked, this, &TSecretServiceOptionsBox::AllowedRequested);
}

void TSecretServiceOptionsBox::Fill(TSecretServiceOptions& options) const
{
    options.enabled = isChecked();
    options.database = edSecretDatabase->text().trimmed();
    options.group = edSecretGroup->text().trimmed().isEmpty() ? TSecretServiceOptions().group
                                                              : edSecretGroup->text().trimmed();
    options.encryptedOnly = cbEncryptedOnly->isChecked();
    options.askNothing = cbAskNothing->isChecked();
}

void TSecretServiceOptionsBox::ShowState(bool running, const QString& otherProvider)
{
    if (running)
        lblSecretState->setText(tr("Strova keeps other programs' passwords now."));
    else if (!otherProvider.isEmpty())
        lblSecretState->setText(
            tr("Another program keeps them now: %1. Strova leaves it the service.")
                .arg(otherProvider));
    else
        lblSecretState->setText(isChecked() ? tr("The service is not running.") : QString());
    btnTakeOver->setVisible(!running && !otherProvider.isEmpty());
}

void TSecretServiceOptionsBox::Browse()
{
    QFileDialog dialog(this, tr("Select file"), QFileInfo(edSecretDatabase->text()).absolutePath());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QApplication::applicationName() + tr(" database (*.svd)"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edSecretDatabase->setText(dialog.selectedFiles().first());
}
