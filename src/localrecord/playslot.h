#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One record file of a loaded day list. It holds copies of the row's values, so the row may be
// dropped by the disk rotation while the file stays in the list.
struct PlayFileItem
{
    QString path;
    QDateTime begin;
    QDateTime end;
};

// The loaded day list of one channel; a tile keeps a pointer to it while it shows the channel,
// and the 32 slots live as long as the model. The list may be freed and the slot loaded with
// another channel once no tile shows it, so a holder checks channelId before it plays.
struct PlaySlot
{
    int channelId = 0; // low 32 bits of the channel whose files were last loaded here
    QList<PlayFileItem*>* files = nullptr; // owned; null while nothing is loaded
};
