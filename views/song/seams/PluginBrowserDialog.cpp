/*
 * Turns a chosen list row into a load request to the server, using the slot and list data types
 * fixed at construction.
 */
#include "views/song/seams/PluginBrowserDialog.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

PluginBrowserDialog::PluginBrowserDialog (int type, int target, bool removeTrack)
    : browserType (type), targetDataType (target == DT_STREAM_PROCESSOR || target == DT_DRUM_SOUND_STREAM_PROCESSOR ? target : 0),
      removeTrackOnCancel (removeTrack)
{
    // Type 2 gives the audio effect list; anything outside 1 to 3 gives 0.
    listDataType = type == 1 ? DT_INSTRUMENT_PLUGIN : type == 2 ? DT_AUDIO_EFFECT_PLUGIN : type == 3 ? DT_MIDI_EFFECT_PLUGIN : 0;
}

void PluginBrowserDialog::AddSound (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (targetDataType, DF_LOAD, ServerValue::FromInt (row), ServerValue::FromInt (listDataType));
}
