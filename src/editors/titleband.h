#pragma once

class QHBoxLayout;
class QString;
class QWidget;
class TGradientLabel;

// The white band across the top of an editor: its title in large type on a
// white-to-blue gradient; the editor adds its picture to `layout`.
struct TTitleBand
{
    QWidget* band;
    QHBoxLayout* layout;
    TGradientLabel* caption;
};

TTitleBand MakeTitleBand(const QString& title, QWidget* parent);
