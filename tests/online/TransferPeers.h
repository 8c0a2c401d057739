#pragma once

#include "tests/common/TestSupport.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

/** One transfer_peer process: a device with its own home, library and settings. Commands go to
    its stdin through a FIFO; its printed lines are collected by a reader thread. */
class TransferPeer
{
public:
    explicit TransferPeer (juce::StringArray extraOptions = {});
    ~TransferPeer();

    void Command (const juce::String& line);
    /** The first line from 'from' on that starts with the prefix; empty after the time-out. */
    juce::String WaitForLine (const juce::String& prefix, int timeoutMs = 30000, size_t from = 0);
    juce::StringArray Lines() const;
    size_t NumLines() const;
    /** Closes its input and waits for it to end; true when it ended by itself with code 0. */
    bool Quit();

    juce::File Library() const { return folder / "library"; }
    juce::File Songs() const { return Library().getChildFile ("Songs"); }
    juce::File Home() const { return folder / "home"; }
    int Port() const { return port; }

private:
    TempFolder folder;
    juce::ChildProcess child;
    int input = -1;
    int port = 0;
    std::thread reader;
    mutable std::mutex lock;
    std::condition_variable arrived;
    juce::StringArray lines;
    juce::String partial;
    bool ended = false;
};

/** A device row of the stand-in's device list. */
juce::String DeviceRow (int id, const juce::String& addresses, int port, int lastSession, const juce::String& name = "Device");

/** Every file below the folder, relative, sorted. */
juce::StringArray FilesBelow (const juce::File& folder);
