#pragma once

#include "model/LiveControlData.h"

/** The song's live controls (its children, in grid order of creation), the colour new controls
    get, the clock of the free-running oscillators and the flag "send_oscillators_out" that
    decides whether oscillator movements also go out as MIDI. The song reads and writes it
    inside its file; a live-control file loads controls into it.

    Threads: changed under the command server's lock; RunOscillators and AdvanceOscillators run
    on the audio thread under the same lock and allocate nothing. */
class LiveControlListData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LiveControlListData>;

    LiveControlListData();
    ~LiveControlListData() override;

    /** Every selected control takes the colour, and so do new controls. */
    void SetColour (juce::Colour newColour) override;
    int GetDataType() const override;
    /** Also sets the control's own flag; a newly chosen control's colour becomes the default. */
    void SetSelectedChild (int index) override;

    LiveControlData* GetControl (int index) const { return dynamic_cast<LiveControlData*> (GetChild (index)); }

    juce::Colour GetDefaultColour() const noexcept { return defaultColour; }
    void SetDefaultColour (juce::Colour newColour) noexcept { defaultColour = newColour; }

    /** Appends the control with its grid position at 0 or more; it takes the list's flag
        "send_oscillators_out". Null is ignored. */
    void AddControl (LiveControlData* control);
    /** A removed current control leaves no control current. */
    void RemoveSelectedControls();

    /** Stores the flag and gives it to every control. */
    void SetSendOscillatorsOut (bool flag);
    bool GetSendOscillatorsOut() const noexcept { return sendOscillatorsOut != 0; }
    /** Gives every control the flag without storing it: the set silences the songs that are
        not current and restores the current one's own flag. */
    void ApplySendOscillatorsOut (bool flag);

    /** The first control linked on X to this address gets the value (0..1) without sending it:
        the server calls it after it changed a property elsewhere, so that controls follow. */
    void SetValueForTarget (ServerObject* object, int targetKind, int function, int parameter, double value);

    /** Unlinks every control from the object, which is leaving the song. */
    void RemoveTargetsTo (const ServerObject* object);
    void ReapplyOscillatorTypes();

    /** The other's controls as copies and its current index; the flag is not copied. */
    void CopyFrom (const ServerObject* other) override;
    void ClearModified();

    //==============================================================================
    /** Restarts the oscillators (restart) or advances them at a time in samples and a beat: the
        song calls it every block while it plays. Audio thread, under the server lock. */
    void RunOscillators (bool restart, double bpm, double timeInSamples, double beat);
    /** Runs the free-running oscillators on the list's own clock while the song stands. */
    void AdvanceOscillators (double bpm, int samples);
    double GetFreeClockSamples() const noexcept { return freeClockSamples; }

    //==============================================================================
    /** Reads the controls given with the element and appends them; with a song their targets
        are resolved and their oscillators take its tempo. Controls already there stay. */
    bool ReadXml (const juce::XmlElement* element, SongData* song);
    bool ReadXml (const juce::XmlElement* element) override { return ReadXml (element, nullptr); }
    void WriteXml (juce::XmlElement* element) const override;

    /** Adds the controls of a live-control file, each with a new uid and its targets looked up
        in the song. False when the file is not a "live_control_list" document. */
    bool LoadFile (const juce::File& file, SongData* song);

private:
    juce::Colour defaultColour;
    double freeClockSamples = 0.0;
    int sendOscillatorsOut = 1;

    JUCE_DECLARE_NON_COPYABLE (LiveControlListData)
};
