#pragma once

#include <juce_core/juce_core.h>

/** The device-control requests of the maker's USB keyboard driver. Linux has no such driver,
    so the program's finds no device; tests put a scripted driver in its place. The request
    codes and byte layouts are the driver's own.

    Threads: Open and Close on the message thread; Request from the link's threads and the
    message thread; a driver must allow requests on different handles at the same time. */
class KeyboardDriver
{
public:
    enum Request : juce::uint32
    {
        registerEvent = 0x222400,
        unregisterEvent = 0x222404,
        readEvents = 0x222408,
        sendMidi = 0x22240C,
        setCcParams = 0x222410,
        getCcParams = 0x222418,
        getNoteParams = 0x22241C,
        getSecondaryFlag = 0x222424,
        setLight = 0x22245C,
        getInfo = 0x222480,
        getDeviceId = 0x2224A0
    };

    static constexpr int invalidHandle = -1;
    static constexpr int eventRecordBytes = 8, readBufferBytes = 1024, controlRecordBytes = 20;

    virtual ~KeyboardDriver() = default;

    /** A handle for the device path ("duzazuved-" + n), or invalidHandle. */
    virtual int Open (const juce::String& path) = 0;
    virtual void Close (int handle) = 0;

    /** One request; false when it fails. The register and unregister requests carry the
        address of the link's juce::WaitableEvent in their 8 input bytes; the driver signals it
        when events wait to be read. */
    virtual bool Send (int handle, Request request, const void* input, int inputSize, void* output, int outputSize) = 0;
};

/** The driver in use: the one last set, else the program's, which has no devices. */
KeyboardDriver& GetKeyboardDriver();
void SetKeyboardDriver (KeyboardDriver* driver) noexcept;
