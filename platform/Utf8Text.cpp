#include "platform/Utf8Text.h"

bool Utf8Text::IsWellFormed (const void* data, size_t numBytes) noexcept
{
    if (numBytes == 0)
        return true;
    if (data == nullptr)
        return false;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;
    while (i < numBytes)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte gives the length and, with the first continuation byte, the range that
        // keeps a form shortest and out of the surrogate halves.
        size_t extra = 0;
        juce::uint8 low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;   // a continuation byte alone, an overlong two-byte form, or no lead byte at all

        if (numBytes - i - 1 < extra)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::optional<juce::String> Utf8Text::Decode (const void* data, size_t numBytes)
{
    if (! IsWellFormed (data, numBytes))
        return std::nullopt;
    // The framework's range constructor reads its first byte even when the range is empty.
    if (numBytes == 0)
        return juce::String();
    const auto* text = static_cast<const char*> (data);
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));
}

std::optional<juce::String> Utf8Text::Decode (const juce::MemoryBlock& bytes)
{
    return Decode (bytes.getData(), bytes.getSize());
}
