#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** The local stand-in web service (tests/online/standin/service.py) for one test: started with a
    script of replies, it serves plain HTTP on 127.0.0.1 and logs every request. It ends when
    its stdin closes, that is when Stop runs or the test process ends in any way. */
class StandInService
{
public:
    StandInService() = default;
    ~StandInService() { Stop(); }

    /** Starts the service with the reply table (a JSON object, see service.py); false when it
        does not come up within 10 s. */
    bool Start (const juce::var& script);
    void Stop();

    int GetPort() const noexcept { return port; }
    juce::String GetBase (const char* which) const; // "prod" or "dev": "http://127.0.0.1:<port>/<which>/"
    /** The TINDERBOLT_TEST_SERVICE value for it. */
    juce::String GetOverride() const;

    /** Every request logged so far, in order. */
    juce::Array<juce::var> GetRequests() const;

    /** A port on 127.0.0.1 that nothing listens on (the service's port after it ended). */
    static int FindClosedPort();

private:
    juce::TemporaryFile folderFile;
    juce::File folder;
    std::FILE* pipe = nullptr;
    int port = 0;
};
