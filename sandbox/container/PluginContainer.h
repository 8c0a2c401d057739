#pragma once

#include "plugins/PluginInstanceSharedRecord.h"
#include "plugins/PluginStateRecord.h"
#include "plugins/ProcessNotification.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class SharedMemoryBlock;

/** The container's host of one plug-in for the main program's out-of-process instance. It
    answers the commands of the instance record: blocks at once on the link's thread; loads,
    unloads, editors, state transfers and program changes on the message thread, since the
    framework's hosts expect them there. Two watchdogs end the process: a stale heartbeat from
    the main program (it quits) and a message thread that stops answering (it terminates).

    Every field the main program wrote is read once and bounded before use. */
class PluginContainer : private juce::Timer,
                        public ProcessNotification,
                        private juce::AudioProcessorListener
{
public:
    /** Opens the state block and the instance block of these names and the record's events;
        IsValid is false when a block is missing or too small. quit asks the application to end. */
    PluginContainer (const juce::String& stateBlockName, const juce::String& instanceBlockName, std::function<void()> quit);
    ~PluginContainer() override;

    bool IsValid() const noexcept { return record != nullptr; }

    void NotificationReceived() override;

private:
    class PlayHead;
    class HealthTest;

    void timerCallback() override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    void load();
    void unload();
    void openEditor();
    void processBlock();
    void applyPendingChanges();
    void applySetParameters();
    void publishInformation();
    void publishParameterTexts();
    void publishProgramChange();
    void setState (bool wholeState);
    void getState (bool wholeState);
    void getDescription();
    void quitNow();
    bool heartbeatIsStale();

    juce::CriticalSection lock;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PlayHead> playHead;
    std::unique_ptr<juce::DocumentWindow> editorWindow;
    std::unique_ptr<HealthTest> watchdog;
    std::atomic<bool> loadRequested { false }, editorRequested { false }, unloadRequested { false }, quitRequested { false };
    std::atomic<bool> programChangePending { false }, programInfoPending { false };
    std::atomic<int> pendingProgram { -1 };
    std::unique_ptr<SharedMemoryBlock> stateRegion, instanceRegion;
    PluginStateRecord* state = nullptr;
    PluginInstanceSharedRecord* record = nullptr;
    uint32_t lastTick = 0;
    juce::MidiBuffer midi;
    std::function<void()> quit;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (PluginContainer)
};
