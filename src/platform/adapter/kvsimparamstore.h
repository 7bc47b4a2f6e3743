#pragma once

#include "qkvadaptercontrol.h"
#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KVSimRecorder;

// The parameters each simulated recorder holds, one record per id (and channel, disk or
// event kind) at exactly the size the device library's users exchange. Defaults come from the
// recorder's profile and fleet entry; what the client sets is kept, every byte of it, in the
// fleet's data folder, so it survives a restart. Ids with an effect on the simulated recorder
// are held here too and apply it as they are set: the accounts (505: passwords at once, rights
// and switches at the account's next login), the colour of a channel (508, one record per
// channel named by its mask) and the date and time (524: the recorder's clock, in the form the
// recorder answers).
namespace KVSimParamStore {

// How the records of one id are laid out.
struct Shape
{
    int id = 0;
    int headerSize = 0; // 0: no header record
    int itemSize = 0; // 0: no item records
    enum Items { None, PerChannel, Disks, Fixed, Accounts } items = None;
    int fixedCount = 0; // Fixed: this many items
};

// The shape of id, null for an id the recorders do not know.
const Shape* shapeOf(int id);
QList<int> knownIds();

// Query with buffers filled in the call; 0 = filled, 1 = refused. Never writes more than the
// header size or count items of the given item size.
int query(const KVSimRecorder& recorder, const ParamRequest* request);
// Query with callbacks: the header callback once, then the item callback per record in
// channel order, inside the call and with no lock held.
int queryAsync(const KVSimRecorder& recorder, const ParamAsyncRequest* request);
// 0 = stored; 1 = refused (unknown id, wrong size word, too many items), nothing changed.
int set(const KVSimRecorder& recorder, const ParamSetRequest* request);

// The same for the recorder of that id; 1 for an unknown recorder.
int queryOf(const QString& recorderId, const ParamRequest* request);
int queryAsyncOf(const QString& recorderId, const ParamAsyncRequest* request);
int setOf(const QString& recorderId, const ParamSetRequest* request);

// The stored (or default) record, for inspection: header for item -1, else item n.
QByteArray record(const KVSimRecorder& recorder, int id, int item);
// What the client set for item n (-1 the header) of the recorder of that id, without the
// defaults; false when nothing was set.
bool storedRecord(const QString& recorderId, int id, int item, QByteArray* record);
// The stored (or default) record of the recorder of that id; empty for an unknown recorder.
QByteArray recordOf(const QString& recorderId, int id, int item);
// Makes the recorder of that id hold record for item n (-1 the header), as if another client had
// set it, whatever its fields say; false for an unknown recorder or id, or a record of another size.
bool serveOf(const QString& recorderId, int id, int item, const QByteArray& record);
// Holds many records of one recorder at once, the store written out once; false, with none
// held, when one of them could not be (their recorderId is not read).
bool serveManyOf(const QString& recorderId, const QList<KVAdapterControl::SentParameter>& records);
// How many item records the recorder of that id holds for id (channels, disks, accounts ...).
int itemCountOf(const QString& recorderId, int id);
// Forgets what the client set for one id on every recorder.
void forgetId(int id);
// factory defaults by category: forgets what the client set for these ids on one recorder.
void forgetRecorderIds(const QString& recorderId, const QList<int>& ids);
// Drops what is held in memory, so the next use reads the data folder again (as after a
// restart of the program).
void dropCache();
// Forgets every stored change, in memory and in the data folder.
void forget();

} // namespace KVSimParamStore
