// The effects beside the audio thread: blocks run under the server lock on the harness's pump
// while the message thread sends scale-lock notifications and changes the settings. A lock
// order fault hangs, which the ctest time-out fails.

#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/midi/PhraseArpPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

// Puts a Rorudiv and an arpeggiator before a looping pattern and changes the song's scale lock 300
// times while the pump runs blocks. Besides getting through without a hang, both effects must end
// with the lock's last state.
TEST (MidiEffectThreads, ScaleLockNotificationsWhileBlocksHoldTheServerLock)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Chords");
    auto* track = harness.AddTrack (song, "Keys");

    RorudivPlugin* rorudiv = nullptr;
    PhraseArpPlugin* arp = nullptr;
    juce::ReferenceCountedArray<StreamProcessorData> keep;
    {
        // The song is built under the server lock, which the closing brace releases before the
        // pump starts.
        const ScopedServerLock sl;
        auto* rack = track->GetOutputRack();
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (1), -1);
        for (int type : { 15, 16 })
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::midiEffect);
            auto effect = CreateInternalPlugin (type, &slot->GetPlayHead(), false);
            ASSERT_NE (effect, nullptr) << "the server registers the MIDI effects";
            // The typed pointers are taken before the effect moves into its holder. They stay
            // valid because keep holds the slots to the end of the test.
            if (type == 15)
                rorudiv = dynamic_cast<RorudivPlugin*> (effect.get());
            else
                arp = dynamic_cast<PhraseArpPlugin*> (effect.get());
            slot->AttachPlugin (new PluginInstanceHolder (std::move (effect), {}));
            slot->SetReady (true);
            rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
            keep.add (slot);
        }
        // Eight rising semitones of 0.4 beat each fill the 4-beat loop with gaps of only 0.1 beat,
        // so most lock changes meet a held note.
        auto* pattern = new PatternData (PatternData::midiPattern);
        pattern->SetLoop (true);
        pattern->SetEndBeat (4.0);
        pattern->SetLoopEnd (4.0);
        for (int n = 0; n < 8; ++n)
            pattern->AddNote (60 + n, n * 0.5, n * 0.5 + 0.4);
        track->AddPattern (pattern);
        song->Play (false);
    }
    ASSERT_NE (rorudiv, nullptr);
    ASSERT_NE (arp, nullptr);
    arp->AddCell (0, 0.0, 0.25);

    harness.StartPump (0);
    // The key runs through all twelve values, and the lock is off in every third round, when i is
    // a multiple of 3.
    for (int i = 0; i < 300; ++i)
    {
        harness.RunOnMessageThread ([&]
        {
            {
                // As the server's handlers set it: the change remaps the notes that blocks play.
                const ScopedServerLock sl;
                song->SetScaleLockKey (i % 12);
                song->SetScaleLockActive (i % 3 != 0);
            }
            // The server lock taken above is already released here, so the notification and the
            // two setters run while a block may be holding it.
            NotifyGui (DT_SONG, i % 2 == 0 ? DF_SCALE_LOCK_KEY : DF_SCALE_LOCK_ACTIVE, {}, {}, {});
            rorudiv->SetChordType (i % 14);
            arp->SetPhraseLength (i % 2 == 0 ? 4.0 : 2.0);
        });
    }
    harness.TakeNotifications();
    harness.StopPump();

    // The last notification's reading reached both effects.
    EXPECT_EQ (rorudiv->GetScaleKey(), 299 % 12);
    // In the last round i is 299: key 11 and lock on. That round sends only the ACTIVE
    // notification, so the key expected above requires an effect to read the whole lock on it, not
    // just the on state.
    EXPECT_EQ (rorudiv->IsScaleLockActive(), 299 % 3 != 0);
    EXPECT_EQ (arp->IsSongScaleLockActive(), 299 % 3 != 0);

    const ScopedServerLock sl;
    song->Stop();
    // Index 0 is removed twice, because the second effect moves up once the first is gone.
    track->GetOutputRack()->GetSignalChain (0)->RemoveProcessor (0);
    track->GetOutputRack()->GetSignalChain (0)->RemoveProcessor (0);
}
