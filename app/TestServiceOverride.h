#pragma once

#include <juce_core/juce_core.h>

/** Where tests point the web-service clients instead of the compiled-in bases: a local stand-in
    service. Read from TINDERBOLT_TEST_SERVICE, "prod=<url>;dev=<url>[;ca=<file>][;short=1]".
    It is honoured only when every URL is http(s) to the host 127.0.0.1 exactly (no user part);
    anything else leaves it inactive with every field empty, so the variable can never send a
    request to another machine. */
struct TestServiceOverride
{
    juce::String prod, dev, ca;
    bool shortTimeouts = false;
    bool active = false;
};

/** The override from the environment, read on each call. */
TestServiceOverride GetTestServiceOverride();

/** The override from the given text, by the rules above. */
TestServiceOverride ParseTestServiceOverride (const juce::String& text);
