#include "propertiesdialog.h"

#include "daycount.h"
#include "helptopic.h"
#include "model.h"
#include "msgdialog.h"
#include "readonlyfield.h"

#include <algorithm>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Draws a shield with an exclamation mark on a transparent 32 by 32 pixmap. The outline runs
// clockwise from the top centre at (16, 2) to the left shoulder at (3, 7), and closeSubpath() adds
// the last edge back to the top.
QPixmap Shield(const QColor& colour)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(16, 2);
    shield.lineTo(29, 7);
    shield.quadTo(29, 24, 16, 30);
    shield.quadTo(3, 24, 3, 7);
    shield.closeSubpath();
    painter.fillPath(shield, colour);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(16, 9, 16, 19);
    painter.drawPoint(16, 24);
    return picture;
}

} // namespace

TfrmSettings::TfrmSettings(TRepository& repository, QWidget* parent)
    : QDialog(parent), m_repository(repository)
{
    setWindowTitle(tr("Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edTitle = new QLineEdit(FromStored(repository.Title), this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setMaxLength(100);
    if (repository.ReadOnly)
        ShowAsReadOnly(edTitle);
    form->addRow(tr("&Title:"), edTitle);
    edFile = ReadOnlyField("edFile", repository.FileName, this);
    edFile->setCursorPosition(0);
    form->addRow(tr("&File:"), edFile);
    const QDateTime created = daycount::ToDateTime(repository.Created);
    edDate = ReadOnlyField("edDate",
                           created.isValid()
                               ? QLocale::system().toString(created.date(), QLocale::ShortFormat)
                               : QString(),
                           this);
    form->addRow(tr("C&reated:"), edDate);
    // A file whose load failed is not held open; its size is on the disk.
    edSize = ReadOnlyField(
        "edSize",
        SizeText(repository.HeldFile() ? repository.FileSize() : QFileInfo(repository.FileName).size()),
        this);
    form->addRow(tr("Si&ze:"), edSize);
    edEncr = ReadOnlyField("edEncr", QString(), this);
    form->addRow(tr("&Encryption:"), edEncr);
    edGroups = ReadOnlyField("edGroups", QString::number(repository.Groups()->Count()), this);
    form->addRow(tr("&Groups:"), edGroups);
    edItems = ReadOnlyField("edItems", QString::number(repository.TotalItems()), this);
    form->addRow(tr("&Items:"), edItems);
    layout->addLayout(form);

    auto* risk = new QHBoxLayout;
    imgRisk = new QLabel(this);
    imgRisk->setObjectName(QStringLiteral("imgRisk"));
    lblRisk = new QLabel(this);
    lblRisk->setObjectName(QStringLiteral("lblRisk"));
    btnPSW = new QPushButton(this);
    btnPSW->setObjectName(QStringLiteral("btnPSW"));
    btnPSW->setEnabled(!repository.ReadOnly);
    risk->addWidget(imgRisk);
    risk->addWidget(lblRisk, 1);
    risk->addWidget(btnPSW);
    layout->addLayout(risk);
    connect(btnPSW, &QPushButton::clicked, this, [this] {
        emit changePasswordRequested();
        UpdatePasswordParts();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ConnectHelp(
        this, buttons->addButton(QDialogButtonBox::Help), [] { return 190; });
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    UpdatePasswordParts();
    // Wide enough for the whole path, within reason.
    const int pathWidth = edFile->fontMetrics().horizontalAdvance(repository.FileName) + 160;
    setMinimumWidth(std::clamp(pathWidth, 420, 900));
    edTitle->setFocus();
}

// A title of nothing but spaces counts as empty and keeps the dialog open. A read-only repository
// skips the check, because its title cannot be corrected here and an empty one would block OK.
void TfrmSettings::accept()
{
    if (!m_repository.ReadOnly && edTitle->text().trimmed().isEmpty()) {
        WarningDialog(tr("Incorrect database title!"), edTitle, 20, -5);
        edTitle->setFocus();
        return;
    }
    QDialog::accept();
}

// 1536 gives "1536 byte (1.50Kb)", while 0 gives just "0 byte" without the bracket.
QString TfrmSettings::SizeText(qint64 bytes)
{
    QString text = QString::number(bytes) + tr(" byte");
    if (bytes > 0)
        text += QStringLiteral(" (%1Kb)").arg(double(bytes) / 1024, 0, 'f', 2);
    return text;
}

// Sorts the password by length: none gives the red shield, 1 to 6 characters the blue one, and 7
// or more no warning at all.
void TfrmSettings::UpdatePasswordParts()
{
    const QString password = FromStored(m_repository.GetPassword());
    edEncr->setText(password.isEmpty() ? QStringLiteral("None") : QStringLiteral("RC6"));
    btnPSW->setText(password.isEmpty() ? tr("&Set password") : tr("&Change password"));
    if (password.isEmpty()) {
        imgRisk->setPixmap(Shield(QColor(200, 30, 30)));
        lblRisk->setText(tr("Data are not protected!"));
    } else if (password.size() <= 6) {
        imgRisk->setPixmap(Shield(QColor(30, 60, 200)));
        lblRisk->setText(tr("You risk!"));
    } else {
        imgRisk->clear();
        lblRisk->clear();
    }
    // An empty lblRisk text stands for "no warning", so each branch above must set or clear it;
    // picture and text are then shown or hidden together.
    imgRisk->setVisible(!lblRisk->text().isEmpty());
    lblRisk->setVisible(!lblRisk->text().isEmpty());
}
