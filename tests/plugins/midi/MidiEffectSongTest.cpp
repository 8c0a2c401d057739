// The MIDI effects in a song: a track's chain [Rorudiv, instrument] plays a pattern of single
// notes, and every effect's state survives the slot's save and reload.

#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/midi/OctaveShiftPlugin.h"
#include "plugins/midi/PhraseArpPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "plugins/midi/VelocityPlugin.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

#include <array>
#include <map>

namespace
{
// The engine and the plugins must agree on these two values: the tests set them in the engine and
// attach prepares each processor with them.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** An instrument that keeps the note events each block brings it, in a fixed list. */
class RecordingInstrument : public InternalPlugin
{
public:
    RecordingInstrument() : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    int GetPluginType() const override { return 10; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    // Each block overwrites the list, so a caller has to read it before the next block. Events
    // beyond the 256th are dropped rather than growing the list on the audio path.
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        numEvents = 0;
        for (const auto metadata : midi)
            if (numEvents < (int) events.size())
            {
                const auto m = metadata.getMessage();
                // JUCE's isNoteOn is false for a note-on with velocity 0, so such an event is kept
                // as a note-off.
                if (m.isNoteOnOrOff())
                    events[(size_t) numEvents++] = { m.isNoteOn(), m.getNoteNumber(), metadata.samplePosition };
            }
    }

    struct Heard
    {
        bool on;
        int note, position;
    };
    std::array<Heard, 256> events {};
    int numEvents = 0;
};

// Prepares the processor fully before the slot gets it and is marked ready. The raw pointer is
// taken before the move, since the holder owns the processor afterwards; it stays usable only as
// long as the slot keeps that plugin.
template <typename Processor>
Processor* attach (StreamProcessorData& slot, std::unique_ptr<Processor> processor)
{
    auto* raw = processor.get();
    raw->setPlayHead (&slot.GetPlayHead());
    raw->prepareToPlay (rate, blockSize);
    slot.AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
    slot.SetReady (true);
    return raw;
}

/** (sample, on, note) of everything the instrument hears over the blocks. */
std::vector<std::tuple<juce::int64, bool, int>> play (bool withRorudiv)
{
    SongData::Ptr song (new SongData());
    song->SetTrackViewState (1);
    song->SetBpm (120.0);
    auto* track = song->AddNewTrack (1, {});
    auto* rack = track->GetOutputRack();
    // A chain is added only if the rack has none at index 0, so the processors below have one to
    // go into.
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (1), -1);
    auto* chain = rack->GetSignalChain (0);

    // These references keep the slots alive until the function returns, and with them the
    // instrument that the loop reads through a raw pointer.
    juce::ReferenceCountedArray<StreamProcessorData> keep;
    if (withRorudiv)
    {
        // The Rorudiv has to go in before the instrument, because the chain order decides that the
        // instrument hears chords and not the single notes.
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::midiEffect);
        chain->AddProcessor (slot.get(), -1);
        keep.add (slot);
        auto rorudiv = std::make_unique<RorudivPlugin>();
        rorudiv->SetChordType (1);
        attach (*slot, std::move (rorudiv));
    }
    StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
    chain->AddProcessor (slot.get(), -1);
    keep.add (slot);
    auto* instrument = attach (*slot, std::make_unique<RecordingInstrument>());

    // Some notes start and end off the beat, at 2.3 or 5.1 for example, so their events fall
    // inside blocks and a chord shifted to a block edge would show.
    PatternData::Ptr pattern (new PatternData (PatternData::midiPattern));
    pattern->SetLoop (false);
    pattern->SetEndBeat (8.0);
    pattern->SetLoopEnd (8.0);
    pattern->AddNote (60, 1.0, 1.5);
    pattern->AddNote (62, 2.3, 3.0);
    pattern->AddNote (67, 3.7, 5.1);
    track->AddPattern (pattern.get());
    song->Play (false);

    std::vector<std::tuple<juce::int64, bool, int>> heard;
    // At 120 BPM a second has 2 beats, so 6 beats are 132300 samples, cut to 258 whole blocks.
    // That is 5.99 beats, past the last note's end at 5.1.
    for (int k = 0; k < (int) (6.0 * rate / 2.0 / blockSize); ++k)
    {
        song->ProcessBlock();
        for (int i = 0; i < instrument->numEvents; ++i)
        {
            const auto& e = instrument->events[(size_t) i];
            // The position within the block becomes a sample count from the start: position 34 of
            // block 43 is 43 * 512 + 34 = 22050, which is beat 1.
            heard.emplace_back ((juce::int64) k * blockSize + e.position, e.on, e.note);
        }
        // Clearing the count here keeps old events from being heard twice should a later block not
        // reach the instrument.
        instrument->numEvents = 0;
    }
    // One more block runs after the stop, before the particles go back; its events are not
    // recorded.
    song->Stop();
    song->ProcessBlock();
    song->GetIOBox().ReleaseAllParticles();
    return heard;
}
} // namespace

// The run without the effect serves as the reference for timing, so the test holds no sample
// numbers of its own. Each reference event is replaced by the chord's three notes at the same
// sample, in rising order, and the run with the effect must match that list exactly.
TEST (MidiEffectSong, ARorudivBeforeTheInstrumentPlaysChordsWhereTheNotesWere)
{
    SetEngineSampleRate (rate);
    SetEngineBlockSize (blockSize);
    GetAudioParticlePool().Rebuild();

    // Major chords on the white keys: C E G, D F A, G B D.
    const std::map<int, std::vector<int>> chords { { 60, { 60, 64, 67 } }, { 62, { 62, 65, 69 } }, { 67, { 67, 71, 74 } } };

    const auto single = play (false);
    // Three notes give three note-ons and three note-offs.
    ASSERT_EQ (single.size(), 6u);
    std::vector<std::tuple<juce::int64, bool, int>> expected;
    for (const auto& [sample, on, note] : single)
        for (int n : chords.at (note))
            expected.emplace_back (sample, on, n);

    EXPECT_EQ (play (true), expected);
}

// Takes each effect through a slot made from XML, an edit, a save to text and a load into a second
// slot, then compares the effect's state before and after.
TEST (MidiEffectSong, EveryEffectStateSurvivesTheSlotsSaveAndReload)
{
    // Registration comes first, because the effects below are created by type number and by
    // description.
    RegisterMidiEffectPlugins (nullptr);
    SetEngineSampleRate (rate);
    SetEngineBlockSize (blockSize);

    // The edits cast by reference, so a type number that yields another class throws instead of
    // being passed over.
    struct Row
    {
        int type;
        std::function<void (InternalPlugin&)> edit;
    };
    // Each edit has to move the effect away from its defaults; otherwise a load that did nothing
    // would pass as well.
    const Row rows[] = {
        { 15, [] (InternalPlugin& p) { auto& r = dynamic_cast<RorudivPlugin&> (p); r.SetChordType (10); r.SetInversion (2); r.AddChordNote (14); } },
        { 16, [] (InternalPlugin& p) { auto& a = dynamic_cast<PhraseArpPlugin&> (p); a.SetPhraseLength (6.0); a.AddCell (3, 1.0, 2.5); a.AddBendPoint (2.0, 90, 2); } },
        { 17, [] (InternalPlugin& p) { auto& v = dynamic_cast<VelocityPlugin&> (p); v.SetCompression (0.2); v.SetLowRange (0.1); v.SetRandomSpread (0.3); } },
        { 18, [] (InternalPlugin& p) { dynamic_cast<OctaveShiftPlugin&> (p).SetShift (-36); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);
        // A slot as a song file makes it: from the effect's description.
        juce::PluginDescription description;
        // This instance exists only to fill in the description and is gone at the end of the
        // statement.
        CreateInternalPlugin (row.type, nullptr, false)->fillInPluginDescription (description);
        juce::XmlElement file ("stream_processor");
        file.setAttribute ("stream_processor_type", StreamProcessorData::midiEffect);
        // The parent element deletes its children, hence the release.
        file.addChildElement (description.createXml().release());
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::midiEffect);
        slot->ReadXml (&file, {}, nullptr);
        auto* effect = slot->GetInternalPlugin();
        ASSERT_NE (effect, nullptr);
        row.edit (*effect);
        const auto state = effect->CreateStateXml()->toString();

        juce::XmlElement saved ("stream_processor");
        slot->WriteXml (&saved, 0, {});
        // Going through text shows that the values survive being written out and parsed, which
        // handing over the element itself would not.
        const auto text = saved.toString();

        // A new slot has none of the edits, so equal state can only come from the XML.
        StreamProcessorData::Ptr loaded = new StreamProcessorData (StreamProcessorData::midiEffect);
        auto reread = juce::parseXML (text);
        ASSERT_NE (reread, nullptr);
        loaded->ReadXml (reread.get(), {}, nullptr);
        auto* internal = loaded->GetInternalPlugin();
        ASSERT_NE (internal, nullptr);
        EXPECT_EQ (internal->GetPluginType(), row.type);
        EXPECT_EQ (internal->CreateStateXml()->toString(), state);
    }
}
