#pragma once

#include "model/ChildListData.h"
#include "server/GuiCallback.h"

class SongData;

/** One control of the song's live-control surface: its place and size on the grid, an X and a
    Y target (object, data type, function, parameter) with the current values and their ranges,
    the MIDI bytes it sends to hardware controllers, and an oscillator that can move X by itself,
    free-running or in step with the song.

    Values flow three ways: the user moves the control (the server sets the value and it is sent
    on), a target changes elsewhere (the control follows, through the list's SetValueForTarget or
    a notification), or the oscillator runs once per audio block.

    Threads: setters run under the command server's lock (message thread or a job holding it);
    RunOscillator runs on the audio thread under the same lock and allocates nothing, so its
    sends (MIDI out and the target's property) happen on the audio path. UpdateGui runs on the
    message thread under the same lock. The control hears from the server's broadcaster while
    it lives, as a model object: it may be made and released on any thread (a song loading in
    the background, a job dropping the last count). */
class LiveControlData : public ChildListData,
                        public GuiCallback
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LiveControlData>;

    enum OscillatorType
    {
        oscillatorNone = 0,
        oscillatorSine = 1,
        oscillatorTriangle = 2,
        oscillatorSawUp = 3,
        oscillatorSawDown = 4,
        oscillatorSquare = 5,
        oscillatorRandom = 6
    };

    /** The control types whose meaning lies in the model; the surface gives the others theirs. */
    static constexpr int crossfadeControl = 4;
    static constexpr int noteButtonControl = 15;

    LiveControlData();
    ~LiveControlData() override;

    int GetDataType() const override;

    /** A note button without a name is called by its note and channel ("C5 ch: 1"). */
    juce::String GetName() const override;

    void WriteXml (juce::XmlElement* element) const override;
    /** Every attribute defaults to the current value; MIDI channels are kept to 0..15 and data
        bytes to 0..127. With a song the oscillator takes its tempo. False for a null element. */
    bool ReadXml (const juce::XmlElement* element, SongData* song);
    bool ReadXml (const juce::XmlElement* element) override { return ReadXml (element, nullptr); }

    /** Every setting of the other control except its targets and oscillator offset. */
    void CopyFrom (const ServerObject* other) override;

    /** Follows the X or Y target when a notification reports its new value, and flips X when
        its own invert notification arrives. Message thread. */
    void UpdateGui (const ServerNotification& notification) override;

    //==============================================================================
    void SetTargetX (ServerObject* object, int targetKind, int function, int parameter);
    void SetTargetY (ServerObject* object, int targetKind, int function, int parameter);
    ServerObject* GetTargetX() const noexcept { return targetX.get(); }
    ServerObject* GetTargetY() const noexcept { return targetY.get(); }
    int GetTargetKindX() const noexcept { return targetKindX; }
    int GetTargetKindY() const noexcept { return targetKindY; }
    int GetFunctionX() const noexcept { return functionX; }
    int GetFunctionY() const noexcept { return functionY; }
    int GetParameterX() const noexcept { return parameterX; }
    int GetParameterY() const noexcept { return parameterY; }
    /** The uids read from a file, until ResolveTargets. */
    const juce::String& GetTargetUidTextX() const noexcept { return targetUidTextX; }
    const juce::String& GetTargetUidTextY() const noexcept { return targetUidTextY; }

    /** Finds the targets read from a file by uid; an axis whose object is gone loses its link. */
    void ResolveTargets (SongData* song);
    /** Unlinks the X target, else the Y target, when it is the object; tells the views. */
    void ClearTargetIf (const ServerObject* object);

    //==============================================================================
    /** X is kept in its range, except on a crossfade control. */
    void SetValueX (float x, bool send);
    float GetValueX() const noexcept { return valueX; }
    void SetValueY (float y, bool send);
    float GetValueY() const noexcept { return valueY; }

    /** Sends X as MIDI (with sendMidi) and to the X target; a crossfade control sends both
        axes from it. */
    void SendValueX (float x, bool sendMidi);
    void SendValueY (float y);

    void SetLowRangeX (float value) noexcept;
    void SetHighRangeX (float value) noexcept;
    /** The Y range's ends, each kept on its side of the other. */
    void SetLowRangeY (float value) noexcept;
    void SetHighRangeY (float value) noexcept;
    float GetLowRangeX() const noexcept { return lowRangeX; }
    float GetHighRangeX() const noexcept { return highRangeX; }
    float GetLowRangeY() const noexcept { return lowRangeY; }
    float GetHighRangeY() const noexcept { return highRangeY; }

    void SetInvert (bool flag);
    bool GetInvert() const noexcept { return invert; }
    /** Whether the control moves together with the other linked controls of the editor. */
    void SetLinked (bool flag) noexcept { linked = flag; }
    bool GetLinked() const noexcept { return linked; }

    float GetSensitivity() const noexcept { return sensitivity; }
    void SetSensitivity (float value) noexcept { sensitivity = value; }
    int GetControlType() const noexcept { return controlType; }
    void SetControlType (int type) noexcept { controlType = type; }

    //==============================================================================
    /** Keeps the control inside the surface, at 0 or more; tells the views. */
    void SetGridPosition (int column, int row);
    int GetX() const noexcept { return x; }
    int GetY() const noexcept { return y; }
    int GetWidth() const noexcept { return width; }
    int GetHeight() const noexcept { return height; }
    void SetWidth (int cells) noexcept { width = cells; }
    void SetHeight (int cells) noexcept { height = cells; }

    /** The surface's size in cells, which the surface reports through the server; 0 at first. */
    static void SetGridSize (int columns, int rows) noexcept;
    static int GetGridWidth() noexcept;
    static int GetGridHeight() noexcept;

    //==============================================================================
    // MIDI bytes; a channel is 0..15 (the channel number minus 1), a data byte 0..127, and
    // values outside are clamped. Byte one 0 sends nothing.
    void SetChannel (int value) noexcept;
    void SetMidiByteOne (int value) noexcept;
    void SetMidiByteTwo (int value) noexcept;
    void SetChannelY (int value) noexcept;
    void SetMidiByteOneY (int value) noexcept;
    void SetMidiByteTwoY (int value) noexcept;
    int GetChannel() const noexcept { return channel; }
    int GetMidiByteOne() const noexcept { return midiByteOne; }
    int GetMidiByteTwo() const noexcept { return midiByteTwo; }
    int GetChannelY() const noexcept { return channelY; }
    int GetMidiByteOneY() const noexcept { return midiByteOneY; }
    int GetMidiByteTwoY() const noexcept { return midiByteTwoY; }

    /** The copy of the list's flag: whether oscillator movements also go out as MIDI. */
    void SetSendOscillatorsOut (bool flag) noexcept { sendOscillatorsOut = flag; }
    bool GetSendOscillatorsOut() const noexcept { return sendOscillatorsOut; }

    //==============================================================================
    // The oscillator.

    /** Stores the type and limits X to its range again. */
    void SetOscillatorType (int type);
    int GetOscillatorType() const noexcept { return oscillatorType; }
    void ReapplyOscillatorType() { SetOscillatorType (oscillatorType); }

    /** t is kept to 0.03..1; with tempo sync it also chooses the note value (numerator and
        denominator). Returns the stored time. */
    float SetOscillatorTime (float t);
    float GetOscillatorTime() const noexcept { return oscillatorTime; }
    int GetNumerator() const noexcept { return numerator; }
    int GetDenominator() const noexcept { return denominator; }

    /** Returns the change; a free-running oscillator's phase moves by it at once. */
    float SetOscillatorOffset (float offset);
    float GetOscillatorOffset() const noexcept { return oscillatorOffset; }

    void SetOscillatorUseBpm (bool flag);
    bool GetOscillatorUseBpm() const noexcept { return oscillatorUseBpm; }
    /** Turning it on from off resets the oscillator first. */
    void SetOscillatorUseSequencer (bool flag);
    bool GetOscillatorUseSequencer() const noexcept { return oscillatorUseSequencer; }

    void SetOscillatorTempo (double bpm) noexcept { tempo = (float) bpm; }
    float GetOscillatorTempo() const noexcept { return tempo; }

    void Trigger() noexcept { started = true; }
    void ClearTrigger() noexcept { started = false; }
    bool IsStarted() const noexcept { return started; }

    /** Phase 0, not started; with an oscillator both values go to 0 (within their ranges)
        without being sent. */
    void ResetOscillator();

    /** One step at a time in samples and a beat: moves X and sends it when it changed. A synced
        oscillator runs only once started. Audio thread, under the server lock; no allocation. */
    void RunOscillator (double timeInSamples, double beat);
    double GetPhase() const noexcept { return phase; }

    /** A flag that the song clears when it saves; nothing in the model sets it. */
    bool IsModified() const noexcept { return modified; }
    void ClearModified() noexcept { modified = false; }

private:
    friend class LiveControlListData;

    void SendToTarget (ServerObject* target, int targetKind, int function, int parameter, float value,
                       float& lastSent, bool offerToRecording);
    void SendController (int midiChannel, int controller, int value, int& lastValue, bool inverted);

    int x = 0, y = 0, width = 0, height = 0;
    float lowRangeY = 0.0f, highRangeY = 1.0f;
    float sensitivity = 0.5f;
    int controlType = 0;

    int targetKindX = 0, targetKindY = 0;
    int functionX = 0, functionY = 0;
    int parameterX = -1, parameterY = -1;
    ServerObject::Ptr targetX, targetY;
    juce::String targetUidTextX, targetUidTextY;

    float valueX = 0.0f, valueY = 0.0f;
    float lastSentX = -1.0f, lastSentY = -1.0f;
    float lastOscillatorX = -1.0f;
    float lowRangeX = 0.0f, highRangeX = 1.0f;
    bool invert = false, linked = false;

    int oscillatorType = oscillatorNone;
    float oscillatorTime = 0.5f;
    int numerator = 1, denominator = 1;
    bool oscillatorUseBpm = true;
    bool oscillatorUseSequencer = false;
    float oscillatorOffset = 0.0f;
    bool started = false;
    float tempo = 0.0f;
    juce::Random random;
    double phase = 0.0;
    double lastBeat = 0.0, lastTime = 0.0;

    int channel = 0, midiByteOne = 0, midiByteTwo = 127;
    int channelY = 0, midiByteOneY = 0, midiByteTwoY = 127;

    bool sendOscillatorsOut = true;
    bool modified = false;

    JUCE_DECLARE_NON_COPYABLE (LiveControlData)
};
