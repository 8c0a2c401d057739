#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The model's way to queue a web-service request (a song loaded or saved) without linking the
    online services: the program installs the client's queue here at start-up and removes it at
    shutdown. Without a hook a request is dropped. Any thread. */
using WebServiceRequestHook = std::function<void (int number, const juce::String& a)>;

void SetWebServiceRequestHook (WebServiceRequestHook hook);
void QueueWebServiceRequest (int number, const juce::String& a);

namespace WebServiceRequest
{
enum : int
{
    loadSong = 5,
    saveSong = 6,
};
}
