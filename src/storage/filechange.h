#pragma once

#include <QByteArray>
#include <QString>

// A change made to an item's attached files that can be taken back and
// made again (Edit > Undo and Redo) while the database stays open.
class TFileChange
{
public:
    virtual ~TFileChange() = default;

    // The item whose folder it changed.
    virtual QByteArray Key() const = 0;
    // Each returns an empty text when done, else why not (then nothing
    // changed).
    virtual QString TakeBack() = 0;
    virtual QString MakeAgain() = 0;
};
