/*
 * Generates sine-wave WAVs and two drum kit files on disk, then drives a running server to build a
 * two-song set, save it and load it back. The work goes in stages, because the server must start
 * after the kits exist and the curves can only be aimed once the kit's pads have loaded. Model
 * changes run on the message thread, and each stage finds its objects again through the server.
 * Failures travel as text: the first non-empty message ends the build, and an empty string means
 * success.
 */
#include "tests/server/ObjectsFixture.h"

#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "instruments/DrumSampler.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Text (const juce::String& s) { return ServerValue::FromString (s); }

// Writes a 16-bit stereo file at 44100 Hz with the same half-scale sine in both channels. At 440
// Hz one cycle takes about 100 frames. Returns false if the file can't be opened or written.
bool writeSine (const juce::File& file, double frequency, int frames)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    // A JUCE file stream opens at the end of an existing file, so without this a second run would
    // append to the old WAV.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The stream stays in its own pointer until the writer exists, so a failure here still frees
    // it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    // The writer is destroyed on return, which completes the WAV header before the caller uses the
    // file.
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

juce::String writeKits (const juce::File& folder)
{
    // Not reset between kits, so all ten pads differ in pitch: Kit A starts at 110 Hz, its second
    // pad is 137.5 Hz, and Kit B starts near 336 Hz.
    double frequency = 110.0;
    for (const auto* name : ObjectsFixture::kitNames)
    {
        juce::XmlElement kit ("drumkit");
        kit.setAttribute ("name", name);
        kit.setAttribute ("version", 1);
        for (int pad = 0; pad < ObjectsFixture::padsPerKit; ++pad)
        {
            // One relative path serves both as the place to write and as the filename in the kit,
            // for example "Kit A/pad1.wav", so the two can't drift apart.
            const auto sample = juce::String (name) + "/pad" + juce::String (pad + 1) + ".wav";
            if (! writeSine (folder.getChildFile (sample), frequency, 4410))
                return "a sample was not written: " + sample;
            frequency *= 1.25;
            auto* sound = kit.createNewChildElement ("sound");
            sound->setAttribute ("name", juce::String (name) + " " + juce::String (pad + 1));
            sound->createNewChildElement ("sample")->setAttribute ("filename", sample);
        }
        // Written after its samples, so a kit file never names a sample that failed to write.
        if (! kit.writeTo (folder.getChildFile (juce::String (name) + ".drumkit")))
            return juce::String ("a kit was not written: ") + name;
    }
    return {};
}

juce::File libraryFolder (LibraryFolder which)
{
    // The path comes from the global options, which must already point into the harness's library,
    // as Build asks for it before Initialize.
    return juce::File (GetOptions().GetLibraryFolderPath (which));
}
} // namespace

juce::File ObjectsFixture::AudioFile (const ServerHarness& harness)
{
    return harness.GetLibrary().getChildFile ("Objects Fixture/Tone.wav");
}

juce::String ObjectsFixture::Build (ServerHarness& harness)
{
    const auto kits = libraryFolder (LibraryFolder::DrumKits);
    if (auto error = writeKits (kits); error.isNotEmpty())
        return error;
    // Two seconds, which is four beats at 120 beats a minute, the length given to the audio
    // pattern below.
    if (! writeSine (AudioFile (harness), 440.0, 44100 * 2))
        return "the audio file was not written";
    // The kit list is read at start-up.
    harness.Initialize();

    // Filled in by the lambdas through a reference and read after each one has run; a return
    // inside a lambda leaves only that lambda.
    juce::String error;
    harness.RunOnMessageThread ([&] {
        // Song B first: each new song is put first and becomes the current one.
        CallServer (DT_SONG, DF_ADD, Text ("Song B"), {}, {});
        CallServer (DT_TRACK, DF_ADD, {}, Int (1), {});
        CallServer (DT_PATTERN, DF_ADD, Real (8.0), Real (4.0), Int (0));

        CallServer (DT_SONG, DF_ADD, Text ("Song A"), Int (0), {});
        CallServer (DT_TRACK, DF_ADD, {}, Int (1), {});
        CallServer (DT_TRACK, DF_ADD, Text (kits.getChildFile (juce::String (kitNames[0]) + ".drumkit").getFullPathName()), Int (2), {});
        CallServer (DT_TRACK, DF_ADD, {}, Int (3), {});
        CallServer (DT_TRACK, DF_ADD, {}, Int (4), {});
        // A new song comes with its four scenes.
        for (int scene = 0; scene < 4; ++scene)
            CallServer (DT_CLIP_PATTERN, DF_ADD, Int (scene), Real (4.0), Int (0));
        CallServer (DT_PATTERN, DF_ADD, Real (0.0), Real (4.0), Int (0));
        // The last argument picks the track, so this is the drum track's pattern, fetched below as
        // drums.
        CallServer (DT_PATTERN, DF_ADD, Real (0.0), Real (4.0), Int (1));

        // Held to the end of the lambda, since from here the model is changed directly and not
        // through CallServer.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* song = harness.GetServer().GetSong (-1);
        // The results of the calls above are not looked at, so a track that was not added shows up
        // here, before tracks 0 to 2 are used. Four adds give five tracks because a new song
        // already has its master track.
        if (song == nullptr || song->GetCount() != 5)
        {
            error = "Song A does not hold five tracks";
            return;
        }
        auto* chain = song->GetTrack (0)->GetOutputRack()->GetSignalChain (0);
        // The order matters: -1 appends, so Keys lands at index 1, where the next stage looks for
        // it.
        for (int kind : { 2, 4, 3 })
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
            slot->SetName (kind == 2 ? "Arpeggio" : kind == 4 ? "Keys" : "Echo", true);
            chain->AddProcessor (slot.get(), -1);
        }
        auto* drums = song->GetTrack (1)->GetTimelinePattern (0);
        if (drums == nullptr)
        {
            error = "the drum pattern is missing";
            return;
        }
        // One short note for each pad, half a beat apart: pitch 38 sounds from beat 1.0 to 1.25,
        // and the last note ends at 2.25, inside the four-beat pattern.
        for (int pitch = 36; pitch <= 40; ++pitch)
            drums->AddNote (pitch, (pitch - 36) * 0.5, (pitch - 36) * 0.5 + 0.25);

        PatternData::Ptr audio = new PatternData (PatternData::audioPattern);
        audio->AttachAudioFile (AudioFile (harness).getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
        audio->SetStartBeat (0.0);
        audio->SetEndBeat (4.0);
        song->GetTrack (2)->AddPattern (audio.get());
    });
    if (error.isNotEmpty())
        return error;
    // The pads load in a job. Without this wait the sampler could still hold fewer than five
    // sounds and the check below would fail. No server lock is held here.
    harness.WaitForJobs();

    // Curves aimed at the Keys slot and at racks, and two live controls linked to the slot,
    // once the kit has loaded its pads.
    harness.RunOnMessageThread ([&] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* song = harness.GetServer().GetSong (-1);
        auto* keys = song->GetTrack (0);
        auto* slot = keys->GetOutputRack()->GetSignalChain (0)->GetProcessor (1);
        auto* drumTrack = song->GetTrack (1);
        auto* drumSlot = drumTrack->GetOutputRack()->GetSignalChain (0)->GetInstrument();
        auto* sampler = drumSlot != nullptr ? drumSlot->GetDrumSampler() : nullptr;
        auto* pattern = keys->GetTimelinePattern (0);
        auto* clip = keys->GetClipPattern (0);
        if (slot == nullptr || sampler == nullptr || sampler->GetNumSounds() != padsPerKit || pattern == nullptr || clip == nullptr)
        {
            error = "Song A lacks the Keys slot, a pattern, a clip or the kit's pads";
            return;
        }
        // The object kind must match the object passed, while the curve kind follows the owner of
        // the automation set; a pattern and a clip share one.
        auto aim = [&] (AutomationSetData* automation, int kind, ServerObject* object, int objectKind)
        {
            AutomationCurveData::Ptr curve (new AutomationCurveData (kind));
            curve->SetTempo (song->GetBpm());
            curve->SetTarget (object, objectKind, DF_POST_GAIN, -1);
            automation->AddCurve (curve.get());
        };
        aim (pattern->GetAutomationSet(), DT_PATTERN_AUTOMATION_CURVE, slot, DT_STREAM_PROCESSOR);
        aim (clip->GetAutomationSet(), DT_PATTERN_AUTOMATION_CURVE, keys->GetOutputRack(), DT_RACK);
        aim (keys->GetOutputRack()->GetAutomationSet(), DT_RACK_AUTOMATION_CURVE, keys->GetOutputRack(), DT_RACK);
        auto* drums = drumTrack->GetTimelinePattern (0);
        aim (drums->AddDrumSoundAutomationSet (sampler->GetSound (0).get()), DT_DRUM_SOUND_AUTOMATION_CURVE, drumTrack->GetOutputRack(), DT_RACK);

        // Both controls drive the same parameter of the same slot, whatever their names say.
        for (const char* name : { "Cutoff", "Level" })
        {
            LiveControlData::Ptr control (new LiveControlData());
            control->SetName (name, true);
            control->SetTargetX (slot, DT_STREAM_PROCESSOR, DF_POST_GAIN, -1);
            song->GetLiveControlList()->AddControl (control.get());
        }
    });
    if (error.isNotEmpty())
        return error;

    harness.RunOnMessageThread ([&] {
        // The drum pattern's groove.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Used without null checks because the earlier stages have already returned an error if
        // the song, track or pattern was absent.
        auto* drums = harness.GetServer().GetSong (-1)->GetTrack (1)->GetTimelinePattern (0);
        drums->SaveGrooveToSwingPreset (harness.GetServer().GetCurrentSet()->GetSwingPresetList().AddPreset ("Light"));
    });
    if (! libraryFolder (LibraryFolder::SwingPresets).getChildFile ("Light.swing").existsAsFile())
        return "the swing preset was not saved";

    // A set is saved into a folder of its own.
    const auto asked = harness.GetLibrary().getChildFile ("Objects Fixture").getChildFile (juce::String (setName) + ".set").getFullPathName();
    // SaveAs takes the asked path, but the set ends up in its own folder, so LoadSet needs the
    // planned path instead.
    const juce::File setFile (PlanDocumentSaveFile (asked, ".set"));
    bool saved = false, loaded = false;
    harness.RunOnMessageThread ([&] { saved = harness.GetServer().GetSetManager().SaveAs (asked); });
    if (! saved)
        return "the set was not saved";
    harness.RunOnMessageThread ([&] { loaded = harness.GetServer().GetSetManager().LoadSet (setFile.getFullPathName()); });
    harness.WaitForJobs();
    // The result is dropped, so notifications queued by building and loading are not mistaken for
    // those of the test that follows.
    harness.TakeNotifications();
    return loaded ? juce::String() : "the set did not load: " + harness.GetServer().GetSetManager().GetLastError();
}
