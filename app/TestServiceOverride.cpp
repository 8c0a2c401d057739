#include "app/TestServiceOverride.h"

#include "app/ContentAddresses.h"

namespace
{
bool IsLoopbackAddress (const juce::String& url)
{
    const auto address = ParseWebAddress (url);
    return address.valid && address.host == "127.0.0.1";
}
} // namespace

TestServiceOverride GetTestServiceOverride()
{
    TestServiceOverride result;
    const auto text = juce::SystemStats::getEnvironmentVariable ("TINDERBOLT_TEST_SERVICE", {});
    if (text.isEmpty())
        return result;

    for (const auto& item : juce::StringArray::fromTokens (text, ";", {}))
    {
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
        if (key == "prod")
            result.prod = value;
        else if (key == "dev")
            result.dev = value;
        else if (key == "ca")
            result.ca = value;
        else if (key == "short")
            result.shortTimeouts = value == "1";
    }

    bool any = false, allLoopback = true;
    for (const auto* url : { &result.prod, &result.dev })
    {
        if (url->isEmpty())
            continue;
        any = true;
        allLoopback = allLoopback && IsLoopbackAddress (*url);
    }
    result.active = any && allLoopback;
    if (! result.active)
        return TestServiceOverride {};
    return result;
}
