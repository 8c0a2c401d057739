#pragma once

#include "companions/common/ButtonControl.h"
#include "companions/common/DialogAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Companions
{
/** The reporter's window when it is started without a query: a borderless, always-on-top panel
    with a heading, a step line, the machine's memory use, a spinner, and Cancel (Skip stays
    hidden). No peer ever attaches to it, so Cancel and Escape end the program: an always-on-top
    window without a title bar would otherwise stay until the process is killed. Message thread. */
class ReporterWindow : public juce::Component,
                       private juce::Button::Listener,
                       private juce::KeyListener,
                       private juce::Timer,
                       private juce::ChangeListener
{
public:
    struct Options
    {
        juce::File meminfo { "/proc/meminfo" };
        std::function<void()> onQuit; // default: the application quits
        bool addToDesktop = true;
    };

    explicit ReporterWindow (Options options);
    ~ReporterWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** One 50 ms tick: pulse and spinner. */
    void Tick();

    juce::String GetMemoryLine() const;
    float GetBrightness() const noexcept { return brightness; }
    float GetPhase() const noexcept { return phase; }
    juce::Button& GetCancelButton() noexcept { return cancel; }
    juce::Button& GetSkipButton() noexcept { return skip; }

private:
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void timerCallback() override { Tick(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void finish (int result);

    Options options;
    juce::String heading, message, stepText, detail;
    int count = 0;
    float phase = 0.0f, brightness = 1.0f, angle = 0.0f;
    ButtonControl cancel { "Cancel" }, skip { "Skip" };
    juce::ComponentDragger dragger;
    DialogAnimator animator { this };
};
} // namespace Companions
