#include "app/kvexitsequence.h"

#include "alarm/model_alarms.h"
#include "common/model_servicelocator.h"
#include "log/kvlogwriter.h"

void KvExitSequence::run(int result, std::unique_ptr<Model_ServiceLocator>& locator, KVStartUp::ShutdownSteps steps)
{
    steps.finishServices = [&locator] {
        // Services go in reverse order of creation, the group tree before the alarms; an alarm
        // popup opened after the window closed still shows a channel of that tree, so the alarm
        // actions end first, while their channels are there and their logs can still be stored.
        if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel())
            alarms->stopAllAlarmActions();
        KVLogWriter::stopThread();
        locator.reset();
    };
    KVStartUp::shutDown(result, steps);
}
