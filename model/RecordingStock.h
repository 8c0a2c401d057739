#pragma once

/** What a take may do when a stock that the message thread prepared for it (spare notes, room
    in the note rows, spare patterns, split parts, players, curves and points) has run out.
    Off the audio thread the take makes what it needs; on the audio thread it must not allocate,
    so the event is dropped instead, counted and logged through the audio-thread log.

    Any thread; the count is atomic. */
namespace RecordingStock
{
/** False on the audio thread. */
bool MayAllocate() noexcept;

/** Counts one dropped event and queues its log line; what is a string literal. */
void NoteDropped (const char* what) noexcept;

/** Events dropped since start-up. */
int GetDropped() noexcept;
} // namespace RecordingStock
