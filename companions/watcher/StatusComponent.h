#pragma once

#include "app/ProgressWatcherRecord.h"
#include "companions/common/PanelDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Companions
{
/** The watcher's interface scale, sent by the main program; 1.0 at start. Message thread. */
double GetWatcherScale();
void SetWatcherScale (double scale);

/** The pulsing status panel in the middle of the watcher's window: heading and message, step
    text, detail, plug-in counter and a spinner, sized by the watcher's scale. Its 50 ms timer
    also ends the watcher when the main program's heartbeat in the shared record is more than
    60 s old. Message thread only. */
class StatusComponent : public juce::Component, private juce::Timer
{
public:
    using Clock = std::function<juce::uint32()>;

    /** clock: the approximate millisecond counter unless a test gives another.
        onHeartbeatLost: what ends the program (the application's quit by default). */
    explicit StatusComponent (Clock clock = {}, std::function<void()> onHeartbeatLost = {});
    ~StatusComponent() override;

    void SetRecord (ProgressWatcherRecord* sharedRecord) noexcept { record = sharedRecord; }

    /** Restarts the pulse, sets the heading (translated), empties message and step text and the
        count, and shows the panel. */
    void SetHeading (const juce::String& text);
    void SetMessage (const juce::String& text) { message = text; }
    void SetStepText (const juce::String& text) { stepText = text; }
    void SetDetail (const juce::String& text) { detail = text; }
    void SetHeadingText (const juce::String& text) { heading = text; }
    void SetCount (int newCount) { count = newCount; }

    /** Where paint puts each line and the spinner, for the current size, scale and texts. */
    struct Layout
    {
        juce::Rectangle<int> line1, line2, detail, counter, spinner;
        float line1Height = 0, line2Height = 0, smallHeight = 0;
        bool showDetail = false, detailBold = false, showCounter = false;
    };
    Layout GetLayout() const;

    /** One timer tick: pulse, spinner and the heartbeat rule. */
    void Tick();

    float GetBrightness() const noexcept { return brightness; }
    float GetPhase() const noexcept { return phase; }
    bool HasStopped() const noexcept { return ! isTimerRunning(); }

    juce::String GetLine1() const { return heading + " " + message; }
    const juce::String& GetStepText() const noexcept { return stepText; }
    const juce::String& GetDetail() const noexcept { return detail; }
    int GetCount() const noexcept { return count; }
    juce::String GetCounterText() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void timerCallback() override { Tick(); }

    Clock clock;
    std::function<void()> onHeartbeatLost;
    ProgressWatcherRecord* record = nullptr;
    juce::String heading, message, stepText, detail;
    int count = 0;
    float phase = 0.0f, brightness = 1.0f, angle = 0.0f;
    juce::uint32 lastTick = 0;
    juce::ComponentDragger dragger;
};

} // namespace Companions
