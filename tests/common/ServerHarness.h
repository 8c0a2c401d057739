#pragma once

#include "model/SetManager.h"
#include "server/GuiCallback.h"
#include "server/Server.h"
#include "engine/OfflineDeviceSettings.h"
#include "tests/common/FakeMidiBackend.h"
#include "tests/common/TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class OfflineAudioIODevice;

/** A view that writes down every notification it receives, as text, in order. Lives on the
    message thread; the texts may be read from any thread. */
class RecordingView : public GuiCallback
{
public:
    void UpdateGui (const ServerNotification& notification) override;

    juce::StringArray Take();
    int GetCount() const;

    std::function<void (const ServerNotification&)> onUpdate;

private:
    mutable juce::CriticalSection lock;
    juce::StringArray received;
};

/** The text form of values and notifications in case tables and the harness output:
    "-" empty, "int:5", "real:2.5" (also "real:nan", "real:inf", "real:-inf"), "bool:true", "str:abc" (rest of the word; "str:" alone is an
    empty text), "colour:ff102030", "midi:144 60 100" is not parsed. */
ServerValue ParseValueLiteral (const juce::String& literal);
juce::String FormatValue (const ServerValue& value);
juce::String FormatNotification (const ServerNotification& notification);

/** Resolves a DT_/DF_ name through the name tables, or takes a number as it is. */
int ParseDataType (const juce::String& word);
int ParseDataFunction (const juce::String& word);

/** The command server as the program runs it, headless: a message thread of its own running the
    framework's loop, the server built on it, Initialize run on a temporary library folder, the
    engine offered the offline device type only, and a recording view that hears every
    notification. On request the server opens a stepped offline device, whose blocks a thread
    of the harness runs. The constructing thread stops being the message thread while the
    harness lives. The MIDI devices are a FakeMidiBackend's: before the control input manager
    is made, its one output (harnessMidiOutput) is configured in output slot 0, and midiSetUp
    may script more devices and options. */
class ServerHarness
{
public:
    static constexpr const char* harnessMidiOutput = "Harness MIDI Out";

    explicit ServerHarness (bool initialize = true, const std::function<void (FakeMidiBackend&)>& midiSetUp = {});
    ~ServerHarness();

    Server& GetServer() const noexcept { return *server; }
    FakeMidiBackend& GetMidiBackend() noexcept { return midi; }
    const FakeMidiBackend& GetMidiBackend() const noexcept { return midi; }
    SetData& GetSet() const { return *server->GetCurrentSet(); }
    RecordingView& GetView() const noexcept { return *view; }
    const juce::File& GetLibrary() const noexcept { return library; }

    void Initialize();

    /** Runs the function on the message thread and waits for it (a hang fails the test). */
    void RunOnMessageThread (const std::function<void()>& function) const;

    /** Waits (up to 20 s) until the worker pool has no job, then for what the jobs posted to the
        message thread. */
    void WaitForJobs() const;

    /** Delivers everything queued so far and returns what the view received since last asked. */
    juce::StringArray TakeNotifications() const;

    /** The server opens a stepped offline device with these settings (the name, channel
        counts and buffer size are requested as they are) and this returns once it runs; false
        when it did not open within 10 s. */
    bool OpenOfflineDevice (const OfflineDeviceSettings& settings);
    static OfflineDeviceSettings SteppedDevice();
    /** The stepped device, its output captured in memory for that many seconds. */
    static OfflineDeviceSettings CapturingDevice (double seconds);

    /** Engine blocks on the pump thread, one every intervalMs, until StopPump; it opens the
        stepped offline device first when the harness opened none. */
    void StartPump (int intervalMs = 1);
    void StopPump();

    /** Runs blocks of the offline device the harness opened on the calling thread; the number
        run. */
    int RunBlocks (int count);
    OfflineAudioIODevice* GetOfflineDevice() const noexcept { return offlineDevice.load(); }

    // A small set: songs with tracks, each track with a rack in the song's rack bank.
    SongData* AddSong (const juce::String& name);
    TrackData* AddTrack (SongData* song, const juce::String& name);
    PatternData* AddPattern (TrackData* track, double start, double end);

    /** The set as XML without uids (which are random), for printing. */
    juce::String DescribeSet() const;

private:
    void MessageLoop();

    FakeMidiBackend midi;
    TempFolder temp;
    ScopedSettingsStore settings;
    juce::String savedDeviceTypes;
    bool hadDeviceTypes = false;
    juce::File library;
    std::atomic<bool> loopRunning { false }, stopLoop { false };
    std::thread messageThread;
    std::unique_ptr<Server> server;
    std::unique_ptr<RecordingView> view;

    std::atomic<OfflineAudioIODevice*> offlineDevice { nullptr };
    std::atomic<bool> pumping { false };
    std::thread pumpThread;

};
