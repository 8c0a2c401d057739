#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens a banner's address in the default browser, but only a well-formed http or https
    address: a banner comes from the web service, and file:, javascript: or any other scheme
    must not reach the desktop. Message thread. */
class StoreBannerLink
{
public:
    /** True when the address was handed to the browser. */
    static bool Open (const juce::String& url);
    static bool IsOpenable (const juce::String& url);

    /** Tests record the addresses instead of starting a browser; an empty function restores it. */
    static void SetLauncherForTest (std::function<void (const juce::String&)> launcher);
};
