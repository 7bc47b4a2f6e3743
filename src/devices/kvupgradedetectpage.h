#pragma once

// A page that asked a device whether new firmware exists (the automatic firmware check); the
// device hands it the answer of the status record. The page stores itself in
// KVDevice::upgradePage before it asks.
class KVUpgradeDetectPage
{
public:
    virtual ~KVUpgradeDetectPage() = default;
    virtual void showDetectResult(int result) = 0;
};
