#pragma once

#include <array>
#include <vector>

// The piano roll's test bed: a real window and the real server (all handler families, undo and the
// model), a song at 120 BPM in 4/4 whose MIDI track holds two bars with a loud note, a soft note
// and a swung one and plays an instrument that sounds its velocities and logs its MIDI, the server calls the editors make in order, and the notes as (pitch, start,
// end, velocity) rows.

#include "tests/ui/UiHarness.h"

#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "instruments/DrumSample.h"
#include "instruments/DrumSampler.h"
#include "views/editors/NoteBroadcaster.h"
#include "engine/OfflineAudioIODevice.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/DrumSound.h"
#include "model/NoteArray.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/ServerNames.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/UndoClock.h"
#include "tests/model/GeneratedSong.h"
#include "tests/server/MidiLogSupport.h"

#include <atomic>
#include <map>

namespace EditorTesting
{
/** The track's instrument: its output is the sounding velocities / 127; it keeps the MIDI of
    its last block (in the MIDI log's fixed room) and its output level at that block's end. */
class LoggingNoteLevel : public GeneratedSong::NoteLevelInstrument
{
public:
    LoggingNoteLevel() : GeneratedSong::NoteLevelInstrument (4) {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        log.ProcessBlockInternal (buffer, midi);
        GeneratedSong::NoteLevelInstrument::ProcessBlockInternal (buffer, midi);
        if (buffer.getNumSamples() > 0 && buffer.getNumChannels() > 0)
            lastLevel = buffer.getSample (0, buffer.getNumSamples() - 1);
    }

    MidiLog log;
    float lastLevel = 0.0f;
};

inline std::atomic<juce::uint32> undoNow { 50000 };
inline juce::uint32 UndoNow() noexcept { return undoNow.load(); }

/** The calls that go through CallServer (the ones that may change the song), in order. */
class ChangeRecorder : public ServerCallObserver
{
public:
    ChangeRecorder() { SetServerCallObserver (this); }
    ~ChangeRecorder() override { SetServerCallObserver (nullptr); }

    void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                       const ServerValue& a3) override
    {
        if (! undoable || target == 95)
            return;
        // MIDI texts show as what they say.
        const auto text = [] (const ServerValue& v) {
            return v.GetKind() == ServerValue::kindMidiText ? "midi:" + v.GetString() : FormatValue (v);
        };
        const juce::ScopedLock sl (lock);
        calls.add (GetDataTypeName (target) + " " + GetDataFunctionName (function) + " " + text (a1) + " " + text (a2) + " "
                   + text (a3));
    }

    juce::StringArray Take()
    {
        const juce::ScopedLock sl (lock);
        auto taken = calls;
        calls.clear();
        return taken;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray calls;
};

inline juce::StringArray Lines (std::initializer_list<const char*> lines)
{
    juce::StringArray out;
    for (auto* l : lines)
        out.add (l);
    return out;
}

/** Writes the buffer as a 16-bit WAV at 44.1 kHz, replacing the file. */
inline void WriteWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, (unsigned int) buffer.getNumChannels(), 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The program's worker pools for a test's lifetime: the mixdown renders on them. */
struct WorkerPools
{
    WorkerPools() { CreateWorkerThreadPools(); }
    ~WorkerPools() { DeleteWorkerThreadPools(); }
};

class EditorFixture : public ::testing::Test
{
protected:
    static constexpr int gridWidth = 640, gridHeight = 480;

    explicit EditorFixture (double interfaceScale = 1.0) : ui (interfaceScale) {}

    void SetUp() override
    {
        SetUndoClockForTesting (&UndoNow);
        ui.Run ([this] {
            GetOptions().play_notes_in_midi_editor = false;
            ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) {
                if (forward)
                    forward (n);
            };
        });
        BuildSong();
    }

    void TearDown() override
    {
        ui.Run ([this] { ui.GetServer().GetView().onUpdate = nullptr; forward = nullptr; });
        SetUndoClockForTesting (nullptr);
    }

    void BuildSong()
    {
        auto& server = ui.GetServer().GetServer();
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        song = new SongData();
        song->ShowTimelineView();
        song->SetBpm (120.0);
        for (int t = 0; t < 2; ++t)
        {
            auto* track = song->AddNewTrack (1, {});
            auto* rack = track->GetOutputRack();
            if (rack->GetSignalChain (0) == nullptr)
                rack->AddSignalChain (new SignalChainData (1), -1);
            StreamProcessorData::Ptr slot = new StreamProcessorData (4);
            rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
            logs[t] = attachProcessor<LoggingNoteLevel> (*slot);
            slots.add (slot);
            PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
            pattern->MoveTo (0.0, true);
            pattern->SetEndBeat (8.0);
            // A pattern read without a colour takes the next one of the program, so give it its own.
            pattern->SetColourIndex (2);
            track->AddPattern (pattern.get());
            track->SelectPattern (0, true);
            if (t == 0)
            {
                pattern->AddNote (60, 0.0, 1.0)->SetVelocity (127);
                pattern->AddNote (64, 2.0, 3.0)->SetVelocity (64);
                auto swung = pattern->AddNote (67, 4.5, 5.0);
                swung->SetVelocity (127);
                swung->SetSwingOffset (0.125);
                pattern->DeselectAllNotes();
            }
        }
        ui.GetServer().GetSet().InsertSong (song.get(), -1);
        ui.GetServer().GetSet().SetCurrentSong (song.get());
        song->SetSelectedChild (0);
    }

    PatternData* Pattern() const { return song->GetTrack (0)->GetTimelinePattern (0); }

    /** A third track, an audio track as the program makes them, whose one pattern holds the file
        (recorded at 120 BPM) in memory from beat 0; the track and pattern are selected and the
        viewport spans beats 0 to viewEnd, on a sixteenth grid that snaps. */
    PatternData* AddAudioTrack (const juce::File& file, double viewEnd)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* track = song->AddNewTrack (TrackData::instrumentKind | TrackData::audioKind, {});
        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        if (! pattern->AttachAudioFile (file.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}))
        {
            ADD_FAILURE() << "cannot attach " << file.getFullPathName();
            return nullptr;
        }
        pattern->MoveTo (0.0, true);
        pattern->SetColourIndex (3);
        track->AddPattern (pattern.get());
        track->SelectPattern (0, true);
        song->SetSelectedChild (song->GetTrackList().indexOf (track));
        pattern->SetViewportLowerBound (0.0);
        pattern->SetViewportUpperBound (viewEnd);
        pattern->SetViewportStart (0.0);
        pattern->SetViewportEnd (viewEnd);
        pattern->SetGridSize (0.25);
        pattern->SetSnapToGrid (true);
        return pattern.get();
    }

    /** Gives the first track a drum sampler of that many empty pads, the first one selected:
        the sampler the server finds for the selected track. */
    DrumSampler* AddDrumSampler (int pads)
    {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* track = song->GetTrack (0);
            SignalChainData::Ptr drumChain = new SignalChainData();
            track->GetOutputRack()->AppendChild (drumChain.get());
            song->GetRackBank()->SetSelectedChild (0);
            StreamProcessorData::Ptr drumSlot = new StreamProcessorData (4);
            drumChain->AddProcessor (drumSlot.get(), -1);
            drumSlot->CreateDrumSampler();
            slots.add (drumSlot);
            track->SetType (track->GetType() | TrackData::drumSamplerKind);
        }
        auto* sampler = ui.GetServer().GetServer().GetCurrentDrumSampler();
        if (sampler != nullptr)
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            for (int i = 0; i < pads; ++i)
                sampler->AddSound();
            sampler->SetSelectedSoundIndex (0);
        }
        return sampler;
    }

    /** The drum sampler takes the place of the first track's instrument, its slot ready as the
        slot's loading job leaves it. Call under the server lock. */
    void ReplaceInstrumentWithDrumSampler()
    {
        auto* track = song->GetTrack (0);
        auto* chain = track->GetOutputRack()->GetSignalChain (0);
        chain->RemoveProcessor (0);
        song->GetRackBank()->SetSelectedChild (0);
        StreamProcessorData::Ptr drumSlot = new StreamProcessorData (4);
        chain->AddProcessor (drumSlot.get(), -1);
        drumSlot->CreateDrumSampler();
        drumSlot->SetReady (true);
        slots.add (drumSlot);
        track->SetType (track->GetType() | TrackData::drumSamplerKind);
    }

    /** A drum pad's values are rendered into its sample off the audio thread; a block swaps the
        render in. Runs blocks until the pad of the sampler has its latest render. */
    void SettleDrumPad (DrumSampler& sampler, int index)
    {
        for (int tries = 0; tries < 50; ++tries)
        {
            ASSERT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
            ui.GetServer().RunBlocks (1);
            bool settled = true;
            ui.Run ([&] { settled = sampler.GetSound (index)->GetFirstSample()->IsRenderSettled(); });
            if (settled)
                return;
        }
        FAIL() << "pad " << index << "'s render did not settle";
    }

    /** One hit of a pad's note on the capturing device, held for that many blocks and then
        released for that many more: both channels from its onset (the first frame either
        channel is not silent) to the end of the capture. */
    std::array<std::vector<float>, 2> HitPad (int note, int heldBlocks = 12, int releasedBlocks = 20)
    {
        auto* device = ui.GetServer().GetOfflineDevice();
        std::array<std::vector<float>, 2> out;
        if (device == nullptr)
            return out;
        ui.GetServer().RunBlocks (4);
        const int from = device->GetNumCapturedFrames();
        ui.Run ([note] { NoteBroadcaster::SendNoteOn (0, note, 127); });
        ui.GetServer().RunBlocks (heldBlocks);
        ui.Run ([note] { NoteBroadcaster::SendNoteOff (0, note); });
        ui.GetServer().RunBlocks (releasedBlocks);
        const int to = device->GetNumCapturedFrames();
        int onset = -1;
        for (int f = from; f < to && onset < 0; ++f)
            if (std::abs (device->GetCapturedOutput (0)[f]) > 1e-6f || std::abs (device->GetCapturedOutput (1)[f]) > 1e-6f)
                onset = f;
        EXPECT_GE (onset, 0) << "the pad sounded";
        if (onset >= 0)
            for (int c = 0; c < 2; ++c)
                out[(size_t) c].assign (device->GetCapturedOutput (c) + onset, device->GetCapturedOutput (c) + to);
        return out;
    }

    /** Puts the viewport at beats 0..8 and the pitches 48..71 (24 rows). */
    void FrameView()
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* p = Pattern();
        p->SetViewportStart (0.0);
        p->SetViewportEnd (8.0);
        p->SetHighNote (71);
        p->SetLowNote (48);
        p->CountVisibleRows();
    }

    /** The notes as "pitch start end velocity", in pitch then start order. */
    juce::StringArray Notes() const
    {
        juce::StringArray rows;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* p = Pattern();
            for (int pitch = 0; pitch < 128; ++pitch)
                for (int i = 0; i < p->GetNoteCountAtPitch (pitch); ++i)
                    if (auto* n = p->GetNoteAtPitch (pitch, i))
                        rows.add (juce::String (pitch) + " " + juce::String (n->GetStart(), 4) + " "
                                  + juce::String (n->GetEnd(), 4) + " " + juce::String (n->GetVelocity()));
        });
        return rows;
    }

    /** The pattern under edit as the song file holds it, but for the default note length. */
    juce::String SetXml() const
    {
        juce::String xml;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            juce::XmlElement element ("pattern");
            MovedFilesMap moved;
            Pattern()->WriteXml (element, {}, moved);
            element.removeAttribute ("uid");
            // A resize makes its length the default for new notes, a preference that undo keeps.
            element.removeAttribute ("default_note_size");
            xml = element.toString();
        });
        return xml;
    }

    /** Saves the pattern, reads the file into a new pattern and saves that: the model tool
        must find both files equal. */
    void ExpectSavedPatternReloads()
    {
        const auto folder = ui.GetServer().GetLibrary().getChildFile ("RoundTrip");
        folder.createDirectory();
        const auto first = folder.getChildFile ("saved.xml"), second = folder.getChildFile ("reloaded.xml");
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            juce::XmlElement saved ("pattern");
            MovedFilesMap moved;
            Pattern()->WriteXml (saved, {}, moved);
            ASSERT_TRUE (saved.writeTo (first));
            PatternData::Ptr reloaded (new PatternData (PatternData::midiPattern));
            ASSERT_TRUE (reloaded->ReadXml (&saved, {}, 120.0));
            juce::XmlElement again ("pattern");
            reloaded->WriteXml (again, {}, moved);
            ASSERT_TRUE (again.writeTo (second));
        });
        juce::ChildProcess tool;
        juce::StringArray command;
        command.add (TINDERBOLT_MODELTOOL);
        command.add ("compare");
        command.add (first.getFullPathName());
        command.add (second.getFullPathName());
        ASSERT_TRUE (tool.start (command));
        const auto output = tool.readAllProcessOutput();
        EXPECT_EQ (tool.getExitCode(), 0u) << output;
    }

    /** The component's pixels against tests/views/editors/golden/<name>.png (UPDATE_GOLDENS=1
        rewrites it). Buffered children are repainted first, as a notification would. */
    ::testing::AssertionResult Golden (juce::Component& c, const juce::String& name, float scale = 1.0f)
    {
        GetBinaryDirectory().getChildFile ("views/editors/golden").createDirectory();
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        ui.Run ([&] {
            c.repaint();
            for (auto* child : c.getChildren())
                child->repaint();
            result = UiHarness::MatchesGolden (c, "../../views/editors/golden/" + name, scale);
        });
        return result;
    }

    /** The song's beats [0, end) through the mixdown into the library's <name>.wav, read back;
        empty (and a failure) when no file came out. Needs the worker pools running. */
    juce::AudioBuffer<float> RenderMixdown (const juce::String& name, double end)
    {
        auto& server = ui.GetServer().GetServer();
        const auto target = ui.GetServer().GetLibrary().getChildFile (name + ".wav");
        juce::String refusal = "not started";
        ui.Run ([&] { refusal = server.GetMixdownRenderer()->StartRender (1, server.GetAudioEngine(), song.get(),
                                                                           target.getFullPathName(), 0.0, end, 0, false); });
        EXPECT_EQ (refusal, "");
        EXPECT_TRUE (server.GetMixdownRenderer()->WaitForEnd (20000));
        juce::AudioBuffer<float> out;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            target.existsAsFile() ? wav.createReaderFor (target.createInputStream().release(), true) : nullptr);
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no render at " << target.getFullPathName();
            return out;
        }
        out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&out, 0, out.getNumSamples(), 0, true, true);
        return out;
    }

    /** RenderMixdown with the fixture's two MIDI tracks turned down to silence, so that only
        added tracks are heard. */
    juce::AudioBuffer<float> RenderAddedTracks (const juce::String& name, double end)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->GetTrack (0)->GetOutputRack()->SetGain (0.0);
            song->GetTrack (1)->GetOutputRack()->SetGain (0.0);
        });
        return RenderMixdown (name, end);
    }

    /** Moves both clocks beyond undo's merge window and the editors' guards. */
    void Pass (juce::uint32 ms = 2000)
    {
        ui.Advance (ms);
        undoNow += ms;
    }

    /** A click, and a double click whose second press follows 50 ms after the first. */
    void ClickOn (juce::Component& c, juce::Point<int> at,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        ui.Press (c, at, mods);
        ui.Release (c, at, mods);
    }
    void DoubleClickOn (juce::Component& c, juce::Point<int> at)
    {
        const auto left = juce::ModifierKeys::leftButtonModifier;
        ClickOn (c, at);
        ui.Press (c, at, left, UiHarness::Source::mouse, 0, 50);
        ui.Release (c, at, left);
    }

    void Call (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {})
    {
        ui.Run ([&] { CallServer (target, function, a1, a2, a3); });
    }

    /** Runs a few blocks and adds what each track's instrument heard, as "on 60 127" and "off 60". */
    void Hear()
    {
        for (int b = 0; b < 4; ++b)
        {
            for (auto* instrument : logs)
                instrument->log.numEvents = 0;
            EXPECT_EQ (ui.GetServer().RunBlocks (1), 1);
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < logs[t]->log.numEvents; ++i)
                {
                    const auto& e = logs[t]->log.events[(size_t) i];
                    const int status = e.bytes[0] & 0xf0;
                    if (status == 0x90 && e.bytes[2] > 0)
                        heard[t].add ("on " + juce::String (e.bytes[1]) + " " + juce::String (e.bytes[2]));
                    else if (status == 0x80 || status == 0x90)
                        heard[t].add ("off " + juce::String (e.bytes[1]));
                }
        }
    }

    /** Every note-on followed by its release, pitch by pitch, at each instrument. */
    void ExpectNothingSounding()
    {
        for (int t = 0; t < 2; ++t)
        {
            std::map<int, int> sounding;
            for (const auto& line : heard[t])
            {
                const int pitch = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
                sounding[pitch] += line.startsWith ("on") ? 1 : -1;
            }
            for (const auto& [pitch, count] : sounding)
                EXPECT_EQ (count, 0) << "track " << t << " pitch " << pitch;
        }
    }

    mutable UiHarness ui;
    SongData::Ptr song;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    LoggingNoteLevel* logs[2] {};
    std::function<void (const ServerNotification&)> forward;
    /** What each track's instrument heard, filled by Hear. */
    juce::StringArray heard[2];
};
} // namespace EditorTesting
