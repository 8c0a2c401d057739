/*
 * Sets a player's song and file tempo and leaves stretching off at a ratio of 1.
 */
#include "model/FrozenPlayerTempo.h"

#include "engine/BaseAudioPlayer.h"

#include <cmath>

void PassTempoToFrozenPlayer (BaseAudioPlayer& player, double tempo, bool& firstTempoPending)
{
    // The negated test also turns away a NaN tempo.
    if (! (tempo > 0.0))
        return;

    if (firstTempoPending)
    {
        firstTempoPending = false;
        player.SetSongTempo (tempo);
        player.SetOriginalTempo (tempo);
    }
    player.SetSongTempo (tempo);
    player.SetTimeStretching (std::abs (player.GetStretchRatio() - 1.0) > 1.0e-12);
}
