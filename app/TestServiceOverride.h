#pragma once

#include <juce_core/juce_core.h>

/** The test-only redirection of the web services to a stand-in on this machine, read from
    TINDERBOLT_TEST_SERVICE = "prod=<url>;dev=<url>[;ca=<file>][;short=1]". It is active only when
    every address it names has the host 127.0.0.1, so a stray variable cannot send anything
    elsewhere. Any thread. */
struct TestServiceOverride
{
    juce::String prod, dev, ca;
    bool shortTimeouts = false;
    bool active = false;
};

TestServiceOverride GetTestServiceOverride();
