// A pattern's fades heard on the offline device: an audio pattern of a constant level and a note
// pattern on a note-level instrument, started and ended at several offsets inside a block, played
// through the song's block step and captured at the device. Each capture is held against the
// fade law written out here: 0 before the pattern, a straight rise from 0 at its first sample,
// a straight fall to its last, 0 after.

#include "app/EngineGlobals.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/GeneratedSong.h"
#include "tests/model/ModelTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double rate = 44100.0, bpm = 120.0, framesPerBeat = 22050.0;
constexpr int block = 512;
constexpr float sourceLevel = 0.5f;

/** The worker pools and the streaming thread, which the program's start-up makes first. */
struct Services
{
    Services()
    {
        CreateWorkerThreadPools();
        CreateAudioFileStreamThread();
    }
    ~Services()
    {
        DeleteAudioFileStreamThread();
        DeleteWorkerThreadPools();
    }
};

/** The gain the fades give song frame n of a pattern over frames [first, last), with fades of
    the given lengths in frames. */
double FadeLaw (long long n, long long first, long long last, double fadeIn, double fadeOut)
{
    if (n < first || n >= last)
        return 0.0;
    double gain = 1.0;
    if (fadeIn > 0.0)
        gain = std::min (gain, (double) (n - first) / fadeIn);
    if (fadeOut > 0.0)
        gain = std::min (gain, (double) (last - n) / fadeOut);
    return gain;
}
} // namespace

TEST (PatternFadeSound, FadesFollowTheirLawFromAnyOffsetInsideABlock)
{
    const Services services;

    // A constant level: what the capture holds is the gain itself, scaled by the mix.
    const juce::TemporaryFile wav (".wav");
    juce::AudioBuffer<float> constant (2, (int) (3 * rate));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (constant.getWritePointer (c), sourceLevel, constant.getNumSamples());
    ASSERT_TRUE (ModelTest::WriteFloatWav (wav.getFile(), constant, rate));

    struct Case
    {
        const char* name;
        bool audio;
        int startOffset;    // of the pattern's first frame inside its block
        double fadeIn, fadeOut, lengthBeats;   // beats at 120 bpm
        bool ringing = false;   // the instrument sounds on after its notes end, as a release tail
    };
    // Two beats are 44100 frames, 68 past a block boundary, so each end lands at another offset.
    const Case cases[] = {
        { "audio, on a block start", true, 0, 0.5, 0.5, 2.0 },
        { "audio, one frame in", true, 1, 0.5, 0.5, 2.0 },
        { "audio, inside", true, 272, 1.0, 0.25, 2.0 },
        { "audio, on the block's last frame", true, 511, 0.5, 0.5, 2.0 },
        { "audio, fade-in only, ending on a block start", true, 444, 0.5, 0.0, 2.0 },
        { "notes, on a block start", false, 0, 0.5, 0.5, 2.0 },
        { "notes, one frame in", false, 1, 0.5, 0.5, 2.0 },
        { "notes, inside", false, 272, 1.0, 0.25, 2.0 },
        { "notes, on the block's last frame", false, 511, 0.5, 0.5, 2.0 },
        // A tail past the fade-out's end is silent from there, in its block as in the later ones.
        { "notes ringing on, the end inside a block", false, 272, 0.5, 0.5, 2.0, true },
        { "notes ringing on, the end one frame into a block", false, 445, 0.5, 0.25, 2.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const long long first = 20 * block + c.startOffset;
        const long long last = first + std::llround (c.lengthBeats * framesPerBeat);
        const double startBeat = (double) first / framesPerBeat;

        // A server of its own for each case, its song played from the start.
        ServerHarness harness;
        ASSERT_EQ (GetEngineSampleRate(), rate);
        ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::CapturingDevice (10.0)));
        auto* device = harness.GetOfflineDevice();

        SongData* song = harness.AddSong (c.name);
        PatternData* pattern = nullptr;
        {
            const ScopedServerLock sl;
            song->SetBpm (bpm);
            auto* track = song->AddNewTrack (c.audio ? 3 : 1, {});   // an audio or an instrument track
            ASSERT_NE (track, nullptr);
            PatternData::Ptr p (new PatternData (c.audio ? PatternData::audioPattern : PatternData::midiPattern));
            if (c.audio)
            {
                ASSERT_TRUE (p->AttachAudioFile (wav.getFile().getFullPathName(), bpm, false, false, bpm, 1.0, true, {}));
                p->SetLoop (false);
                // Clear of the player's own ramps at the file's ends.
                p->SetLoopPlayStart (0.1);
            }
            else
            {
                GeneratedSong::AddNoteLevelInstrument (*track, c.ringing);
                if (auto note = p->AddNote (60, 0.0, c.lengthBeats))
                    note->SetVelocity (127);
            }
            track->AddPattern (p.get());
            p->MoveTo (startBeat, true);
            p->SetEndBeat (startBeat + c.lengthBeats);
            p->SetFadeIn (c.fadeIn);
            p->SetFadeOut (c.fadeOut);
            pattern = p.get();
            harness.GetSet().SetCurrentSong (song);
        }
        if (c.audio)
            ASSERT_TRUE (WaitUntil ([&] { return pattern->GetAudioPlayer()->HasAudio() && pattern->GetAudioPlayer()->IsReady(); }));

        const int from = device->GetNumCapturedFrames();
        {
            const ScopedServerLock sl;
            song->Play (false);
        }
        const int blocks = (int) (last / block) + 3;
        ASSERT_EQ (harness.RunBlocks (blocks), blocks);
        {
            const ScopedServerLock sl;
            song->Stop();
        }
        ASSERT_GE (device->GetNumCapturedFrames() - from, blocks * block);

        // The mix's level at full gain, read where neither fade reaches.
        const long long middle = first + std::llround (c.fadeIn * framesPerBeat) + 100;
        const float* out[] = { device->GetCapturedOutput (0) + from, device->GetCapturedOutput (1) + from };
        const float level[] = { out[0][middle], out[1][middle] };
        ASSERT_GT (level[0], 0.01f);

        const double fadeIn = c.fadeIn * framesPerBeat, fadeOut = c.fadeOut * framesPerBeat;
        for (long long n = 0; n < (long long) blocks * block; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double want = level[ch] * FadeLaw (n, first, last, fadeIn, fadeOut);
                const float got = out[ch][n];
                if (want == 0.0)
                    ASSERT_EQ (got, 0.0f) << "frame " << n - first << " from the pattern's start, channel " << ch;
                else
                    ASSERT_NEAR (got, want, 1e-6) << "frame " << n - first << " from the pattern's start, channel " << ch;
            }
    }
}
