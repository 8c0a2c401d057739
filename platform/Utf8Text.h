#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** Bytes from outside the program read as text. The framework's strings trust their encoding:
    a sequence cut short is stepped over past its end, and an overlong form decodes to another
    character than the bytes show ("\xc0\xae" is a dot to the decoder but not to a file name
    check). Every reader of outside bytes checks them here before it makes a string of them. */
class Utf8Text
{
public:
    /** True when the bytes are well-formed UTF-8: no sequence cut short, no lone continuation
        byte, no overlong form, no surrogate half and nothing above U+10FFFF. A zero byte is a
        character like any other here; a string made of the bytes ends at it. */
    static bool IsWellFormed (const void* data, size_t numBytes) noexcept;

    /** The bytes as a string, or nothing when they are not well-formed. */
    static std::optional<juce::String> Decode (const void* data, size_t numBytes);
    static std::optional<juce::String> Decode (const juce::MemoryBlock& bytes);
};
