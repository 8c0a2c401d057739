/*
 * Answers requests to render the song to disk, run the render tests, audition sounds and files,
 * and load a file into the selected processor. Registration binds the function ids to lambdas that
 * pass the work to a step function, the render test or the processor; a request that does not fit
 * gets an empty value. A render request is turned into a mode, a path and a range before the
 * mixdown renderer sees it. Auditions branch on the target and then on the kinds of the arguments,
 * so several of them can also be called just to ask for the current state.
 */
#include "server/handlers/MixdownAuditionHandlers.h"

#include "app/FileNames.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "instruments/DrumSampler.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/RenderTest.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace MixdownAuditionSteps
{
using namespace HandlerSupport;

// wholeSong is tested before loopRange and mixToFile before stemsToFolder, so the first of each
// pair wins when both bits are set. 0x05 asks for the whole song in one file, 0x0A for the loop
// range as stems. verified overrides the other bits.
constexpr int wholeSong = 0x01, loopRange = 0x02, mixToFile = 0x04, stemsToFolder = 0x08, verified = 0x10;

/** Starts the render the option bits ask for; the renderer's refusal as a text, else empty. */
ServerValue mixdown (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};

    // A missing or text a1 gives 0, which leaves the mode at 0 further down, so nothing is
    // rendered.
    int options = ArgIsBoolOrInt (a1) ? a1.GetInt() : 0;
    juce::String path = a2.GetKind() == ServerValue::kindString ? a2.GetString() : juce::String();

    const bool verifiedRender = (options & verified) != 0;
    // A verified render ignores the caller's range and output bits: options becomes 0x05. A song
    // with a file path also gets a fixed target beside its own file; one without keeps the path
    // from a2, and stops at the empty check below if there is none.
    if (verifiedRender)
    {
        options = wholeSong | mixToFile;
        if (song->HasFilePath())
        {
            // The last reference stays until the renderer replaces it with a complete file: a
            // refused, stopped or failed render must leave the render test something to compare.
            const auto folder = juce::File (song->GetFilePath()).getParentDirectory().getChildFile (FileNames::verifiedMixdownFolder);
            if (! folder.isDirectory() && ! folder.createDirectory())
                return ServerValue::FromString ("Cannot create the folder " + folder.getFullPathName());
            path = folder.getChildFile (FileNames::verifiedMixdown).getFullPathName();
        }
    }
    if (path.isEmpty())
        return {};

    // Without a current set or a master bus the renderer is told a latency of 0.
    int latency = 0;
    if (auto* set = server.GetCurrentSet(); set != nullptr && set->GetMasterBus() != nullptr)
        latency = set->GetMasterBus()->GetLatencySamples();

    double start = 0.0, end = 0.0;
    bool tail = true;
    // The clip view is tested first, so the loop range never applies there. With a follow play
    // length of 32, the whole song bit gives an end of 36 with the tail; without the bit the end
    // is 32 and there is no tail.
    if (song->IsClipViewShown())
    {
        end = song->GetFollowPlayLength() + ((options & wholeSong) != 0 ? 4.0 : 0.0);
        tail = (options & wholeSong) != 0;
    }
    else if ((options & wholeSong) != 0)
        end = song->GetLongestTrackEnd();
    else if ((options & loopRange) != 0)
    {
        start = song->GetLoopStart();
        end = song->GetLoopEnd();
        tail = false;
    }

    // 1 stands for one mixed file, 2 for stems. With neither bit the request ends here, before the
    // renderer is touched.
    const int mode = (options & mixToFile) != 0 ? 1 : (options & stemsToFolder) != 0 ? 2 : 0;
    if (mode == 0)
        return {};

    // A reference (the verified mixdown, or the render test rendering its references again) is
    // replaced only by a complete render, never by the part a stop leaves.
    bool reference = verifiedRender;
    // juce::File expects an absolute path in its constructor, so a relative one is passed on
    // without the comparison. Matching file and folder name catches a caller that names a
    // reference directly, without the verified bit.
    if (juce::File::isAbsolutePath (path))
    {
        const juce::File target (path);
        reference = reference || (target.getFileName() == FileNames::verifiedMixdown
                                  && target.getParentDirectory().getFileName() == FileNames::verifiedMixdownFolder);
    }
    // The last argument says whether the part written before a stop may stay, hence the inversion.
    // An empty text back means that the renderer did not refuse.
    const auto refused = server.GetMixdownRenderer()->StartRender (mode, server.GetAudioEngine(), song, path, start, end,
                                                                   latency, tail, ! reference);
    return refused.isNotEmpty() ? ServerValue::FromString (refused) : ServerValue();
}

/** The chain a sound is auditioned in: the selected one, or the selected drum pad's own. */
SignalChainData* auditionChain (Server& server, int target)
{
    // The rack is checked before the chain is asked for, so no selected rack means no chain. Other
    // targets take the drum pad path, and null means there is nowhere to audition.
    if (target == DT_STREAM_PROCESSOR)
        return server.GetRack (-1) != nullptr ? server.GetSignalChain (-1) : nullptr;
    auto* sound = server.GetDrumSound (ServerValue::FromInt (-1));
    return sound != nullptr ? SignalChainData::OfDrumSound (sound) : nullptr;
}

// The kind of a1 chooses the step: an int starts an audition, a bool finishes it, and anything
// else only asks. a2 must be an int in all three cases, or the call answers empty and leaves the
// chain alone. A step that goes through answers whether the chain is auditioning afterwards.
ServerValue auditionInChain (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    auto* chain = song != nullptr ? auditionChain (server, target) : nullptr;
    if (chain == nullptr || ! ArgIsInt (a2))
        return {};

    if (ArgIsInt (a1))
    {
        // a1 is the row of the browsed sounds and a2 the browser's list data type: only a
        // sound that exists, of a plug-in list, is put into the chain.
        const int listType = a2.GetInt();
        if (listType != DT_INSTRUMENT_PLUGIN && listType != DT_AUDIO_EFFECT_PLUGIN && listType != DT_MIDI_EFFECT_PLUGIN)
            return {};
        auto* sounds = server.GetSoundManager();
        // A negative row never reaches GetSound; it ends like an unknown sound, before the chain
        // or the preview is touched.
        auto* sound = sounds != nullptr && a1.GetInt() >= 0 ? sounds->GetSound (a1.GetInt()) : nullptr;
        if (sound == nullptr)
            return {};
        chain->StartAudition (listType, sound);
        song->StartInstrumentPreview();
        NotifyViews (server, DT_STREAM_PROCESSOR, DF_ADD);
    }
    else if (a1.GetKind() == ServerValue::kindBool)
    {
        if (a1.GetBool())
        {
            chain->ClearAudition();
            if (auto* rack = server.GetRack (-1))
                rack->GetIOBox().FlushHeldNotes (false);
            song->SetShowPluginEditor (true, target);
        }
        else
            chain->EndAudition();
        song->StopInstrumentPreview();
        NotifyViews (server, DT_STREAM_PROCESSOR, DF_ADD);
    }
    return ServerValue::FromBool (chain->IsAuditioning());
}

// A text in a2 changes the player, an empty one removing it; any other kind only polls. The answer
// is false only when a loaded player has reached its end, so true also covers no player, a load in
// progress and a length of 0.
ServerValue auditionFile (Server& server, const ServerValue& a2)
{
    if (a2.GetKind() == ServerValue::kindString)
    {
        const auto path = a2.GetString();
        if (path.isEmpty())
            server.SetAuditionPlayer (nullptr);
        else
        {
            const juce::File file (path);
            BaseAudioPlayer::Ptr player;
            if (BaseAudioPlayer::IsAudioFileLongerThanOneMinute (file))
                player = new AudioStreamPlayer();
            else
                player = new AudioMemoryPlayer();
            // Stretching is switched off before the load starts. The load gets the song's tempo,
            // or 120 when there is no song.
            player->SetTimeStretching (false);
            auto* song = server.GetSong (-1);
            player->LoadFileAsync (file, song != nullptr ? (double) song->GetBpm() : 120.0);
            server.SetAuditionPlayer (player.get());
        }
    }
    auto* player = server.GetAuditionPlayer();
    // Position and length count only once loading is done. The length must be above 0, or a player
    // with nothing to play would pass 0 >= 0 and report its end at once. At length 1000, position
    // 999 has not ended and 1000 has.
    const bool ended = player != nullptr && ! player->IsLoading() && player->GetPlayLength() > 0
                       && player->GetPosition() >= player->GetPlayLength();
    return ServerValue::FromBool (! ended);
}

// Answers with the file path of the selected sound, which need not be the sample being auditioned.
// A non-empty text in a2 starts a sample, an empty one stops it, and another kind leaves playback
// alone, so the call only reads the path.
ServerValue auditionDrumSample (Server& server, const ServerValue& a2, const ServerValue& a3)
{
    auto* sampler = server.GetCurrentDrumSampler();
    if (sampler == nullptr)
        return {};
    if (a2.GetKind() == ServerValue::kindString)
    {
        // a3 counts only as a bool or an int; other kinds pass false.
        if (a2.GetString().isNotEmpty())
            sampler->AuditionSample (a2.GetString(), ArgIsBoolOrInt (a3) && a3.GetBool());
        else
            sampler->StopAuditionSample();
    }
    auto sound = sampler->GetSound (-1);
    return ServerValue::FromString (sound != nullptr ? sound->GetSampleFilePath() : juce::String());
}

ServerValue audition (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    switch (target)
    {
        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return auditionInChain (server, target, a1, a2);
        case DT_GLOBAL:                      return auditionFile (server, a2);
        case DT_AUDIO_FILE_SOUND:
            // Only an audio track takes the file. The answer is empty whether or not the audition
            // was started, so this target cannot be polled.
            if (auto* track = server.GetTrack (-1); track != nullptr && track->IsAudioTrack() && a2.GetKind() == ServerValue::kindString)
                track->AuditionAudioFile (juce::File (a2.GetString()));
            return {};
        case DT_DRUM_AUDIO_FILE_SOUND:       return auditionDrumSample (server, a2, a3);
        default:                             return {};
    }
}
} // namespace MixdownAuditionSteps

void RegisterMixdownAuditionHandlers (Server& server)
{
    using namespace MixdownAuditionSteps;
    // The lambdas keep a reference to the server, so it must outlive the handlers registered here.
    server.RegisterHandler (DF_MIXDOWN, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return target == DT_SONG ? mixdown (server, a1, a2) : ServerValue();
    });
    // Without a render test object the request does nothing, and the caller gets the same empty
    // answer as after a start.
    server.RegisterHandler (DF_RENDER_TEST, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (target == DT_SONG && server.GetRenderTest() != nullptr)
            server.GetRenderTest()->StartRenderTest();
        return ServerValue();
    });
    server.RegisterHandler (DF_BATCH_VERIFIED_MIXDOWN, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (target == DT_SONG && server.GetRenderTest() != nullptr)
            server.GetRenderTest()->StartBatchVerifiedMixdown();
        return ServerValue();
    });
    // Uploading is not offered: the call is served and changes nothing.
    server.RegisterHandler (DF_UPLOAD, [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return ServerValue();
    });
    server.RegisterHandler (DF_AUDITION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return audition (server, target, a1, a2, a3);
    });
    server.RegisterHandler (DF_IMPORT_SFZ, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (target != DT_PLUGIN)
            return ServerValue();
        auto* processor = server.GetStreamProcessor (-1);
        if (processor != nullptr && a1.GetKind() == ServerValue::kindString)
        {
            // The views are notified right after the request, without a look at its result.
            processor->RequestLoadFile (a1.GetString());
            NotifyViews (server, DT_PLUGIN, DF_IMPORT_SFZ);
        }
        return ServerValue();
    });
}
