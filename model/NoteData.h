#pragma once

#include "model/ServerObject.h"

/** One note of a MIDI or drum pattern: start and end in content beats, velocity, pitch, pan
    and the flags that recording and playback use. Notes live in the per-pitch lists of a
    `SemitoneArray`; the semitone equals the index of the list that holds the note.

    Notes are changed under the command server's lock (message thread, or a model job holding
    the lock) and read by playback on the audio thread under the same lock. The order key is
    fixed at construction, so two notes with the same start always sort the same way. */
class NoteData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NoteData>;

    static constexpr double minimumLength = 0.001;

    NoteData();
    /** A copy with a uid and an order key of its own (see CopyValues). */
    NoteData (const NoteData& source);
    ~NoteData() override;

    /** The verbose form: the common attributes, then "start", "end", "velocity", "semitone",
        "active" and "pan". Reading keeps the current value for a missing or non-finite
        attribute and limits the velocity to 1..127; start and end stay as read. */
    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;

    /** The common values, then velocity, semitone, start, end, active and pan; held is cleared.
        Swing offset, end adjustment and sounding are not copied. Nothing for null or itself. */
    void CopyValues (const NoteData* other);

    double GetStart() const noexcept { return start; }
    double GetEnd() const noexcept { return end; }
    double GetLength() const noexcept { return end - start; }

    /** start = min(x, end - 0.001) when x differs; a non-finite x is ignored. */
    void SetStart (double x) noexcept;
    /** end = max(x, start + 0.001) when x differs; a non-finite x is ignored. */
    void SetEnd (double x) noexcept;
    /** Absolute: to x keeping the length; relative: by x. Returns the new start. */
    double Move (double x, bool absolute) noexcept;
    /** end = start + x when x > 0. */
    void SetLength (double x) noexcept;
    void Union (const NoteData* other) noexcept;
    /** Only when start < x < end: a copy from x on is returned and this note ends at x. */
    Ptr Split (double x);
    /** A recorded note-on: the pitch and velocity at x, no length yet, held and not selected;
        a stocked note that a take gave back starts over. */
    void StartRecorded (int pitch, int v, double x) noexcept;
    /** Towards the nearest grid line by the strength (0..1); a grid of 0 or less does nothing. */
    void Quantize (double grid, double strength) noexcept;

    int GetVelocity() const noexcept { return velocity; }
    double GetVelocityNormalised() const noexcept { return velocity / 127.0; }
    void SetVelocity (int v) noexcept;
    void SetVelocityNormalised (double x) noexcept;

    int GetSemitone() const noexcept { return semitone; }
    /** Ignored while the note is held. */
    void SetSemitone (int n) noexcept;

    double GetPan() const noexcept { return pan; }
    void SetPan (double x) noexcept;

    bool IsActive() const noexcept { return active; }
    void SetActive (bool on) noexcept { active = on; }

    /** The swung start min(end, start + swing offset) and the swung end max(start, end + end
        adjustment), which playback uses. */
    double GetStartLimitedEnd() const noexcept { return juce::jmin (end, start + swingOffset); }
    double GetEndLimitedStart() const noexcept { return juce::jmax (start, end + endAdjustment); }
    double GetMidpoint() const noexcept { return start + (end - start) / 2.0; }

    double GetSwingOffset() const noexcept { return swingOffset; }
    double GetEndAdjustment() const noexcept { return endAdjustment; }
    void SetSwingOffset (double x) noexcept { swingOffset = x; }
    void SetEndAdjustment (double x) noexcept { endAdjustment = juce::jmin (0.0, x); }

    bool IsSounding() const noexcept { return sounding; }
    void SetSounding (bool on) noexcept { sounding = on; }
    bool IsHeld() const noexcept { return held; }
    void SetHeld (bool on) noexcept { held = on; }

    /** The tie-breaker of notes with equal starts: a creation counter. */
    juce::int64 GetOrderKey() const noexcept { return orderKey; }

    /** The sort order of note lists: by start, then by order key. */
    static bool IsBefore (const NoteData& a, const NoteData& b) noexcept
    {
        return a.start < b.start || (a.start == b.start && a.orderKey < b.orderKey);
    }

private:
    double start = 0.0, end = 0.0;
    int velocity = 127;
    int semitone = 0;
    double swingOffset = 0.0, endAdjustment = 0.0;
    bool active = true, sounding = false, held = false;
    double pan = 0.0;
    juce::int64 orderKey;

    NoteData& operator= (const NoteData&) = delete;
};
