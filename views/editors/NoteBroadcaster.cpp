/*
 * Turns a request to hear a note into a live note-on now and a note-off later. Play files each
 * sounded pitch with its track and restarts the timer; the timer callback and the destructor both
 * end in SendReleases, which empties the list.
 */
#include "views/editors/NoteBroadcaster.h"

#include "app/OptionsData.h"
#include "engine/MidiEvent.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiClock.h"

NoteBroadcaster::NoteBroadcaster() = default;

NoteBroadcaster::~NoteBroadcaster()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer();
    // A note played just before the editor closed would otherwise sound on.
    SendReleases();
}

void NoteBroadcaster::Play (int pitch, int velocity)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! GetOptions().play_notes_in_midi_editor)
        return;

    // The note-on goes to the selected track; remember which, so its release reaches the same one.
    const int track = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    SendNoteOn (track, pitch, velocity);

    {
        const juce::ScopedLock sl (lock);
        pending.add ({ track, pitch });
        lastPlayTime = GetUiMilliseconds();
    }
    // Starting a running timer restarts its countdown: notes at 0 and 300 ms are both released at
    // about 800 ms.
    startTimer ((int) releaseDelayMs);
}

void NoteBroadcaster::timerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    {
        const juce::ScopedLock sl (lock);
        // A tick that comes early by the UI clock leaves the timer running, so the next tick tries
        // again.
        if (ElapsedSince (lastPlayTime, GetUiMilliseconds()) < releaseDelayMs)
            return;
    }
    SendReleases();
    stopTimer();
}

int NoteBroadcaster::GetPendingCount() const
{
    const juce::ScopedLock sl (lock);
    return pending.size();
}

void NoteBroadcaster::SendReleases()
{
    juce::Array<Pending> due;
    {
        const juce::ScopedLock sl (lock);
        // The swap empties the list under the lock, so no note is released twice.
        due.swapWith (pending);
    }
    for (const auto& note : due)
        SendNoteOff (note.track, note.pitch);
}

void NoteBroadcaster::SendNoteOn (int track, int pitch, int velocity)
{
    MidiEvent event;
    // Velocity starts at 1 because MIDI reads a note-on with velocity 0 as a note-off.
    event.SetMessage (juce::MidiMessage::noteOn (1, juce::jlimit (0, 127, pitch), (juce::uint8) juce::jlimit (1, 127, velocity)), 1);
    CallServer (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&event), ServerValue::FromInt (track));
}

void NoteBroadcaster::SendNoteOff (int track, int pitch)
{
    CallServer (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText ("144 " + juce::String (pitch) + " 0"),
                ServerValue::FromInt (track));
}
