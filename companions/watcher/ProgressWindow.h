#pragma once

#include "app/ProgressWatcherRecord.h"
#include "companions/watcher/StatusComponent.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/ProcessNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Companions
{
/** The watcher's window: laid over the main program's window, it holds a blocker that dims it
    and swallows its mouse input, and the status panel in its centre. It opens the shared record
    the main program's link created and follows its commands.

    Threads: the link's notification thread only stamps the heartbeat, copies the message fields
    under the record's lock, posts the copy and signals the reply. Everything else, every
    component change included, happens on the message thread in handleMessage. */
class ProgressWindow : public juce::Component, public juce::MessageListener
{
public:
    /** Hooks for the program and for tests. trace: a file that gets "ready", a line per message
        and the reason for ending (empty: none). onQuit: called for the quit command and when the
        heartbeat stops (default: the application quits). */
    struct Options
    {
        juce::String blockName = ProgressWatcherRecord::blockName;
        juce::File trace;
        StatusComponent::Clock clock;
        std::function<void()> onQuit;
        std::function<void()> onReloadLanguage;
        bool addToDesktop = true;
    };

    explicit ProgressWindow (Options options);
    ~ProgressWindow() override;

    /** False when the record does not exist (or is too small): the window then does nothing. */
    bool IsOpen() const noexcept { return record != nullptr; }

    void handleMessage (const juce::Message&) override;

    /** The message the window handles, a copy of the record's message fields; kind 0 only. */
    struct WatcherMessage : juce::Message
    {
        WatcherMessage (int k, const ProgressWatcherRecord& copy) : kind (k)
        {
            record.Clear();
            record.CopyMessageFrom (copy);
        }
        int kind;
        ProgressWatcherRecord record {};
    };

    StatusComponent& GetStatusPanel() noexcept { return panel; }
    juce::Component& GetInputBlocker() noexcept { return blocker; }

    void WriteTrace (const juce::String& line) const;

private:
    struct InputBlocker : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.5f)); }
    };

    // The notification side; destroyed first, so its thread has stopped before the record goes.
    struct Link : ProcessNotification
    {
        explicit Link (ProgressWindow& w) : window (w) {}
        ~Link() override;
        void NotificationReceived() override;
        ProgressWindow& window;
    };

    void quit (const char* reason);

    Options options;
    InputBlocker blocker;
    StatusComponent panel;
    std::unique_ptr<SharedMemoryBlock> block;
    ProgressWatcherRecord* record = nullptr;
    juce::Rectangle<int> target;
    bool boundsAreMainWindow = false;
    bool quitting = false;
    std::unique_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE (ProgressWindow)
};
} // namespace Companions
