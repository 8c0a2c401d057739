#pragma once

#include <juce_core/juce_core.h>

/** The property log of the maker's own ASIO driver, which talks to the driver's COM control
    object. There is no COM on Linux, so no control object can exist: every call answers the
    driver's "no control object" code and nothing is logged. */
namespace DriverControl
{
constexpr juce::uint32 noControlObject = 0xA4AE1001;
constexpr const char* propertyLogDriverName = "Tinderbolt 64-bit ASIO Driver";
}

juce::uint32 OpenDriverControl();
juce::uint32 CloseDriverControl();
juce::uint32 LogDriverProperties();
