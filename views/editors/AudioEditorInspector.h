#pragma once

#include "ui/ButtonControl.h"
#include "ui/KnobFamily.h"

/** The audio pattern's inspector: time-stretch and preserve-pitch switches, transposition by
    semitones and octaves with its display and reset, and the pattern's gain. Transposition
    needs both switches on, preserve pitch needs stretch. Every control addresses the current
    pattern kind. Message thread. */
class AudioEditorInspector : public juce::Component,
                             public juce::Button::Listener,
                             public KnobListener
{
public:
    AudioEditorInspector();
    ~AudioEditorInspector() override;

    void UpdateGui (const ServerNotification& notification);
    /** Re-reads the kind, the transposition and the switches. */
    void Update();

    void buttonClicked (juce::Button* button) override;
    void KnobValueChanged (KnobControl* knob, const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    ButtonControl& GetStretch() noexcept { return stretch; }
    ButtonControl& GetPreservePitch() noexcept { return preserve; }
    ButtonControl& GetOctaveUp() noexcept { return octaveUp; }
    ButtonControl& GetOctaveDown() noexcept { return octaveDown; }
    ButtonControl& GetSemitoneUp() noexcept { return semitoneUp; }
    ButtonControl& GetSemitoneDown() noexcept { return semitoneDown; }
    ButtonControl& GetReset() noexcept { return reset; }
    ButtonControl& GetTransposeDisplay() noexcept { return transposeDisplay; }
    KnobWithLabel& GetGain() noexcept { return gain; }

private:
    std::vector<ButtonControl*> AddressedButtons();

    ButtonControl stretch { "Stretch" }, preserve { "Preserve Pitch" }, transposeDisplay { "+12" };
    ButtonControl octaveUp { "+Octave" }, octaveDown { "-Octave" }, semitoneUp, semitoneDown, reset { "Reset" };
    KnobWithLabel gain { "Gain" };
};
