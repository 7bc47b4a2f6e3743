/*
 * Reads the cloud type from the device context, 0 without one.
 */
#include "remoteconfig/nvrpages/cloudrecords.h"

namespace CloudRecords {

int cloudType(const RemoteDeviceContext* context)
{
    return context ? cloudTypeOf(context->byte(ByteCloudType)) : 0;
}

} // namespace CloudRecords
