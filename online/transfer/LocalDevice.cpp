/*
 * Reads a device from its XML row and splits its address text into the list used for connecting
 * and for checking a sender.
 */
#include "online/transfer/LocalDevice.h"

LocalDevice LocalDevice::ReadFromXml (const juce::XmlElement& row)
{
    const auto text = [&row] (const char* name)
    {
        auto* child = row.getChildByName (name);
        return child != nullptr ? child->getAllSubText().trim() : juce::String();
    };
    LocalDevice device;
    // Text that does not start with a number reads as 0, just like a missing element.
    device.deviceId = text ("DeviceID").getIntValue();
    device.deviceName = text ("DeviceName");
    device.localIPAddresses = text ("LocalIPAddresses");
    device.localPort = text ("LocalPort").getIntValue();
    device.lastSessionId = text ("LastSessionID").getIntValue();
    return device;
}

juce::StringArray LocalDevice::GetAddresses() const
{
    juce::StringArray parts;
    for (auto& part : juce::StringArray::fromTokens (localIPAddresses, ";", {}))
    {
        if (part.trim().isEmpty())
            break;
        parts.add (part.trim());
    }
    return parts;
}
