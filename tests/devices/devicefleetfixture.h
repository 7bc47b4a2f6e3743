#pragma once

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QString>

#include <memory>

namespace KvTest {

// A client with fresh settings and database, its login services, and the stand-in library
// started with short connection timings, as the device tests against a simulated fleet want it.
// The fleet itself is loaded by each test.
inline bool startFleetClient(std::unique_ptr<Model_ServiceLocator>* locator, QString* error)
{
    if (!setUpClient()) {
        *error = QStringLiteral("client set-up failed");
        return false;
    }
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    if (!freshDatabase(error))
        return false;
    Model_MsgHelper::registerService();
    *locator = std::make_unique<Model_ServiceLocator>();
    (*locator)->createLoginServices();
    qputenv("QKV_ADAPTER_DATA", QDir(homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    KVAdapterControl::setTiming(5, 20, 80);
    KVDevice::setReconnectDelay(50);
    return true;
}

} // namespace KvTest
