#pragma once

class BaseAudioPlayer;

/** The tempo of the owner of a frozen file (a frozen track or clip) reaches the file's player.
    The file was rendered at the owner's tempo: the first tempo given while firstTempoPending is
    set becomes the file's own (and clears the flag); later tempi play the file faster or slower
    by varispeed, and at the file's own tempo it plays sample for sample. Nothing for a tempo of
    0 or less. Under the server lock. */
void PassTempoToFrozenPlayer (BaseAudioPlayer& player, double tempo, bool& firstTempoPending);
