/*
 * Keeps one process-wide hook and calls it under the lock, so clearing it waits for a running
 * call, and a hook must not re-enter these functions.
 */
#include "app/WebServiceHook.h"

#include <mutex>

namespace
{
std::mutex hookLock;
WebServiceRequestHook& Hook()
{
    static WebServiceRequestHook hook;
    return hook;
}
} // namespace

void SetWebServiceRequestHook (WebServiceRequestHook hook)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    Hook() = std::move (hook);
}

void QueueWebServiceRequest (int number, const juce::String& a)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    if (Hook())
        Hook() (number, a);
}
