#pragma once

#include <juce_core/juce_core.h>

class PatternData;

/** A pattern's background paste on the worker pool ("PatternDataJob"). It holds a counted
    reference to its pattern, so a pattern released while its paste waits stays alive until the
    job is done; it applies each request under the command server's lock, and takes the next
    request that arrived while it ran before it finishes. The pool deletes it when it is done,
    or unrun when the pool's jobs are cancelled; then the pattern forgets the request, so that
    the next paste queues a job of its own. */
class PatternDataJob : public juce::ThreadPoolJob
{
public:
    explicit PatternDataJob (PatternData& pattern);
    ~PatternDataJob() override;

    JobStatus runJob() override;

private:
    juce::ReferenceCountedObjectPtr<PatternData> pattern;
    bool tookEveryRequest = false;
};
