#pragma once

#include "plugins/midi/OctaveShiftPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "plugins/midi/VelocityPlugin.h"
#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/KnobFamily.h"

#include <array>
#include <memory>

/** Gives the four MIDI effects their editors. The program calls it once the toolkit is up.
    Message thread. */
void RegisterMidiEffectEditors();

/** "Octave Shift": one drop-down of the shifts. */
class OctaveShiftEditor : public juce::AudioProcessorEditor,
                          public DropDownListBoxListener
{
public:
    explicit OctaveShiftEditor (OctaveShiftPlugin& plugin);
    ~OctaveShiftEditor() override;

    void DropDownSelectionChanged (DropDownListBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    DropDownListBox& GetOctaveList() noexcept { return octave; }

private:
    OctaveShiftPlugin& effect;
    DropDownListBox octave { "Octave", true, true };
};

/** "Velocity": the filter's Low, High and Ratio knobs and the humanise's Spread and Distro. */
class VelocityEditor : public juce::AudioProcessorEditor,
                       public KnobListener
{
public:
    explicit VelocityEditor (VelocityPlugin& plugin);
    ~VelocityEditor() override;

    void KnobValueChanged (KnobControl* knob, const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    enum Knob { low, high, ratio, spread, distro, numKnobs };
    KnobWithLabel& GetKnob (int k) noexcept { return *knobs[(size_t) k]; }

private:
    VelocityPlugin& effect;
    juce::Label filterLabel { {}, "Velocity Filter" }, humaniseLabel { {}, "Humanize" };
    std::array<std::unique_ptr<KnobWithLabel>, numKnobs> knobs;
};

/** "Rorudiv": the chord type and inversion lists above a one-octave keyboard that shows the
    chord, and the song's scale lock when it is on. */
class RorudivEditor : public juce::AudioProcessorEditor,
                      public DropDownListBoxListener,
                      public GuiCallback
{
public:
    explicit RorudivEditor (RorudivPlugin& plugin);
    ~RorudivEditor() override;

    void DropDownSelectionChanged (DropDownListBox* box) override;
    void UpdateGui (const ServerNotification& notification) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void RefreshScaleLabel();
    void RefreshNoteButtons();
    void RefreshChordTypes();
    void RefreshInversions();

    DropDownListBox& GetChordTypeList() noexcept { return chordType; }
    DropDownListBox& GetInversionList() noexcept { return inversion; }
    ButtonControl& GetNoteButton (int semitone) noexcept { return notes[(size_t) semitone]; }
    juce::Label& GetScaleLabel() noexcept { return scaleLabel; }

    static bool IsBlackKey (int semitone) noexcept;

private:
    RorudivPlugin& effect;
    juce::Label scaleLabel;
    DropDownListBox chordType { "Chord Type", true, true }, inversion { "Inversion", true, true };
    std::array<ButtonControl, 12> notes;
};
