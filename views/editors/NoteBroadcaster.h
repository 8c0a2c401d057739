#pragma once

#include <juce_events/juce_events.h>

/** Auditions the notes an editor adds: plays each pitch at once on the selected track and
    releases every pending one 500 ms after the newest. A release goes to the track that played
    the note, so a selection change in between leaves nothing sounding, and a broadcaster that
    goes away releases what it still holds. Auditioning is off unless the option
    "play_notes_in_midi_editor" is on.
    Play, the timer and the destructor run on the message thread; the lock guards the pending
    list only and is never held while the server is called. */
class NoteBroadcaster : public juce::Timer
{
public:
    static constexpr juce::uint32 releaseDelayMs = 500;

    NoteBroadcaster();
    ~NoteBroadcaster() override;

    /** velocity 1..127. */
    void Play (int pitch, int velocity);

    /** Sends the releases once the delay has passed on the toolkit's clock. */
    void timerCallback() override;

    int GetPendingCount() const;

    /** A note-on (channel 1) or its note-off for the track, as live MIDI input. */
    static void SendNoteOn (int track, int pitch, int velocity);
    static void SendNoteOff (int track, int pitch);

private:
    struct Pending
    {
        int track = -1, pitch = 0;
    };

    void SendReleases();

    mutable juce::CriticalSection lock;
    juce::Array<Pending> pending;
    juce::uint32 lastPlayTime = 0;
};
