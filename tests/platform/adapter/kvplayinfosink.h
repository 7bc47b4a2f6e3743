#pragma once

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"

#include <QList>
#include <QObject>

namespace KvTest {

// Stands for a playback tile: keeps the codes of the play information events sent to it.
class TileSink : public QObject
{
public:
    QList<int> codes; // 1005

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventPlayInfo)
            codes.append(e->code());
    }
};

} // namespace KvTest
