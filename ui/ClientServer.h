#pragma once

#include <juce_core/juce_core.h>

/** The web-service client as the toolkit sees it: a queue of numbered requests, each with four
    texts, and whether it talks to the development service. Until the client itself exists this
    keeps the requests it is given, in order; there is none unless one was installed. */
class ClientServer
{
public:
    static ClientServer* GetInstance() noexcept;
    /** Installs the client (not owned); null removes it. Message thread. */
    static void SetInstance (ClientServer* client) noexcept;

    void QueueRequest (int request, const juce::String& a1, const juce::String& a2, const juce::String& a3,
                       const juce::String& a4);
    /** The requests queued since last asked, as "request a1|a2|a3|a4". */
    juce::StringArray TakeRequests();

    bool IsUsingDevServer() const noexcept { return usingDevServer; }
    void SetUsingDevServer (bool dev) noexcept { usingDevServer = dev; }

private:
    juce::CriticalSection lock;
    juce::StringArray requests;
    bool usingDevServer = false;
};
