#include "app/kvexitsequence.h"

#include "common/model_servicelocator.h"
#include "log/kvlogwriter.h"

void KvExitSequence::run(int result, std::unique_ptr<Model_ServiceLocator>& locator, KVStartUp::ShutdownSteps steps)
{
    steps.finishServices = [&locator] {
        KVLogWriter::stopThread();
        locator.reset();
    };
    KVStartUp::shutDown(result, steps);
}
