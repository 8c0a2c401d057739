#pragma once

#include <juce_core/juce_core.h>

/** One of the signed-in user's other devices, as the web service lists it. */
struct LocalDevice
{
    int deviceId = 0;
    juce::String deviceName;
    juce::String localIPAddresses;   // dotted IPv4 addresses joined by ";"
    int localPort = 0;
    int lastSessionId = 0;

    /** Reads the child elements of one row; a missing element reads as empty text or 0. */
    static LocalDevice ReadFromXml (const juce::XmlElement& row);

    /** The listed addresses, in order; an empty part ends the list. */
    juce::StringArray GetAddresses() const;
};
