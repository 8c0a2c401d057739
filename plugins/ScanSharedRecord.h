#pragma once

#include "platform/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

/** The record that the main program and a scanner process share for one scan job: the main side
    writes the command, the heartbeat, the event names and the path; the scanner writes what it
    found. Each side takes what the other wrote as untrusted: texts are read only within their
    field and counts are bounded before use. Fixed-width fields with explicit padding, so that
    the 32-bit and 64-bit builds agree on every offset. */
struct ScanSharedRecord
{
    enum Command : int32_t
    {
        commandScan = 1,
        commandCopyType = 2,
        commandQuit = 3,
        commandQuitNow = 5,
        commandPing = 6
    };

    int32_t command;
    uint32_t heartbeat;
    char incomingName[512];
    char requestName[512];
    char replyName[512];
    char path[512];
    uint8_t handled;
    uint8_t failed;
    char fileName[512];
    char pluginName[512];
    char descriptionXml[1024];
    uint8_t padding[2];
    int32_t typeCount;
    int32_t index;

    /** The text of a field: up to its first zero or its end, as UTF-8; empty when the bytes
        are not valid UTF-8, which the framework's decoder would read past. */
    template <size_t N>
    static juce::String ReadText (const char (&field)[N])
    {
        const auto length = (int) ::strnlen (field, N);
        return Utf8Text::Decode (field, (size_t) length).value_or (juce::String());
    }

    /** Writes the text zero-terminated, or leaves the field empty and returns false when it does
        not fit: a cut path or description would name another file or an unusable plug-in. */
    template <size_t N>
    static bool WriteText (char (&field)[N], const juce::String& text)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        if (bytes >= N)
        {
            field[0] = 0;
            return false;
        }
        std::memcpy (field, text.toRawUTF8(), bytes);
        field[bytes] = 0;
        return true;
    }

    /** The heartbeat's age in milliseconds at the given tick, through the wrap of the 32-bit
        counter (negative when the heartbeat lies ahead). */
    static int32_t HeartbeatAge (uint32_t heartbeat, uint32_t now) noexcept
    {
        return (int32_t) (now - heartbeat);
    }

    /** A scanner ends itself when the main program's heartbeat is older than this. */
    static constexpr int32_t staleHeartbeatMs = 30000;

    /** The command and the taken flag can be read while the other side writes them (the main
        side watches whether a hung scanner took its request): whole, atomic stores and loads. */
    template <typename T>
    static void StoreField (T& field, T value) noexcept
    {
        static_assert (std::atomic<T>::is_always_lock_free && sizeof (std::atomic<T>) == sizeof (T));
        reinterpret_cast<std::atomic<T>*> (&field)->store (value);
    }

    template <typename T>
    static T LoadField (const T& field) noexcept
    {
        return reinterpret_cast<const std::atomic<T>*> (&field)->load();
    }
};

static_assert (offsetof (ScanSharedRecord, command) == 0);
static_assert (offsetof (ScanSharedRecord, heartbeat) == 4);
static_assert (offsetof (ScanSharedRecord, incomingName) == 8);
static_assert (offsetof (ScanSharedRecord, requestName) == 520);
static_assert (offsetof (ScanSharedRecord, replyName) == 1032);
static_assert (offsetof (ScanSharedRecord, path) == 1544);
static_assert (offsetof (ScanSharedRecord, handled) == 2056);
static_assert (offsetof (ScanSharedRecord, failed) == 2057);
static_assert (offsetof (ScanSharedRecord, fileName) == 2058);
static_assert (offsetof (ScanSharedRecord, pluginName) == 2570);
static_assert (offsetof (ScanSharedRecord, descriptionXml) == 3082);
static_assert (offsetof (ScanSharedRecord, typeCount) == 4108);
static_assert (offsetof (ScanSharedRecord, index) == 4112);
static_assert (sizeof (ScanSharedRecord) == 4116);
