/*
 * Applies a pattern's queued pastes on a pool thread, with one hold of the server lock per
 * request.
 */
#include "model/PatternDataJob.h"

#include "model/PatternData.h"
#include "server/ServerFacade.h"

PatternDataJob::PatternDataJob (PatternData& p) : juce::ThreadPoolJob ("PatternDataJob"), pattern (&p) {}

PatternDataJob::~PatternDataJob()
{
    if (! tookEveryRequest)
        pattern->abandonPasteJob();
}

juce::ThreadPoolJob::JobStatus PatternDataJob::runJob()
{
    PatternData::PasteRequest request;
    while (pattern->takePasteRequest (request))
    {
        {
            const ScopedServerLock sl;
            pattern->PasteNow (request.notes, request.beat, request.pitch);
        }
        request = {};
    }
    // Reached only after takePasteRequest has cleared the queued flag, so the destructor must not
    // clear it again.
    tookEveryRequest = true;
    return jobHasFinished;
}
