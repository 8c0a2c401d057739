/*
 * Keeps the pointer to the installed client and a locked list of request lines.
 */
#include "ui/ClientServer.h"

namespace
{
ClientServer* installed = nullptr;
}

ClientServer* ClientServer::GetInstance() noexcept { return installed; }

void ClientServer::SetInstance (ClientServer* client) noexcept { installed = client; }

void ClientServer::QueueRequest (int request, const juce::String& a1, const juce::String& a2, const juce::String& a3,
                                 const juce::String& a4)
{
    const juce::ScopedLock sl (lock);
    // Empty texts keep their place: request 7 with "a", "b" and two empty texts becomes "7 a|b||".
    requests.add (juce::String (request) + " " + juce::StringArray { a1, a2, a3, a4 }.joinIntoString ("|"));
}

juce::StringArray ClientServer::TakeRequests()
{
    const juce::ScopedLock sl (lock);
    return std::exchange (requests, {});
}
