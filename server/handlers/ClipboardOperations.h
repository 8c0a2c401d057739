#pragma once

class CopyBuffer;
class Server;

/** The copies, cuts and pastes of timeline patterns, clips and clip scenes that the clipboard
    (through the copy buffer) and dragging (through the drag buffer) share: one piece of code,
    the buffer a parameter. They take no undo point and queue no notification; the paste jobs
    notify when they run. Under the server lock. */
namespace ClipboardOperations
{
/** Every selected timeline pattern of every track of the selected song whose record flag is
    clear, each recording its track index; the first copy replaces the buffer's content. With
    ownPlayer an audio pattern's copy gets a player of its own, else it shares the source's.
    How many were copied (0 leaves the buffer as it was). */
int CopySelectedPatterns (Server& server, CopyBuffer& buffer, bool ownPlayer);

/** The copy without own players, then the selected timeline patterns leave their tracks. */
int CutSelectedPatterns (Server& server, CopyBuffer& buffer);

/** The clip of slot (negative: the selected slot) of the selected track, when its selected
    flag is set and its record flag clear, recording its track index. False (the buffer as it
    was) when there is none. */
bool CopyClip (Server& server, CopyBuffer& buffer, int slot, bool ownPlayer);

/** Scene index of the selected song (negative: the selected scene), with the clips of its
    index. False when there is no such scene. */
bool CopyClipScene (Server& server, CopyBuffer& buffer, int index);

/** Queues the buffer's patterns for the selected song. Absolute (a paste): the patterns go to
    track, or back to their own tracks when they came from several, the first at beat and the
    others at their distances from it. Otherwise (a drag): track and beat are offsets from
    where each pattern was. False when the buffer holds no patterns or no song is selected. */
bool PastePatterns (Server& server, const CopyBuffer& buffer, int track, double beat, bool absolute);

/** Queues the buffer's first pattern into clip slot scene of track. */
bool PasteClip (Server& server, const CopyBuffer& buffer, int track, int scene);

/** Queues the buffer's scene, with its clips, at scene index. */
bool PasteClipScene (Server& server, const CopyBuffer& buffer, int index);
} // namespace ClipboardOperations
