/*
 * Checks a banner's address and passes the trimmed text either to a replaceable launcher or to the
 * default browser.
 */
#include "online/store/StoreBannerLink.h"

#include "app/ContentAddresses.h"

namespace
{
std::function<void (const juce::String&)>& Launcher()
{
    static std::function<void (const juce::String&)> launcher;
    return launcher;
}
} // namespace

bool StoreBannerLink::IsOpenable (const juce::String& url)
{
    const auto parsed = ParseWebAddress (url.trim());
    return parsed.valid && (parsed.scheme == "http" || parsed.scheme == "https");
}

bool StoreBannerLink::Open (const juce::String& url)
{
    if (! IsOpenable (url))
        return false;
    // An empty function tests false and selects the browser. Trimming here matches IsOpenable, so
    // the text that was checked is the text that is opened.
    if (auto& launcher = Launcher())
        launcher (url.trim());
    else
        juce::URL (url.trim()).launchInDefaultBrowser();
    return true;
}

void StoreBannerLink::SetLauncherForTest (std::function<void (const juce::String&)> launcher)
{
    Launcher() = std::move (launcher);
}
