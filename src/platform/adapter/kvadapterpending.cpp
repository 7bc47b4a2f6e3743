// Functions of the library that the simulation does not serve yet: each fails with the
// library's failure value (null for handles) and leaves the caller's memory untouched.

#include "qkvosadapter.h"

#include "kvadapterlogging.h"

namespace {
void notServed(const char* function)
{
    qCDebug(lcAdapter) << function << "is not served by the simulated recorders yet";
}
} // namespace

int QKVAdapterCreatePicbylocalFile(const RecordThumbnailRequest*)
{
    notServed("QKVAdapterCreatePicbylocalFile");
    return KVAdapterFailure;
}
