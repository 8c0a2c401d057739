// The two oscillator instruments and the sampler rendered offline: envelope times on rendered
// notes, polyphony and stealing, the mono rules with their glide, and the pan laws of the
// master and the oscillators.

#include "instruments/ElectroSamplerAP.h"
#include "instruments/ElectroSynth.h"
#include "instruments/InstrumentGain.h"
#include "instruments/OscillatorVoice.h"
#include "instruments/VoridovEvavo.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace InstrumentTests;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

/** One silent block: the voice pool is built by the first block. */
void BuildVoices (InternalPlugin& p)
{
    Render (p, block, block, {});
}

struct Times
{
    double attack, decay, release;
};

/** Attack: note-on to the peak; decay: peak to the sustain level; release: note-off to silence. */
Times MeasureTimes (const std::vector<float>& e, int noteOn, int noteOff, double sustain)
{
    float peak = 0.0f;
    for (int i = noteOn; i < noteOff; ++i)
        peak = juce::jmax (peak, e[(size_t) i]);

    // The first sample within 0.5 % of the peak counts as the top: on a straight 50 ms rise that
    // is 49.75 ms, well within the tests' 1 ms. The loop needs no bound, as the peak sample itself
    // ends it, and in a silent range the first sample does.
    int peakAt = noteOn;
    while (e[(size_t) peakAt] < 0.995f * peak)
        ++peakAt;
    // The small margin matters when the level settles on the sustain from above: for a sustain of
    // 0.5 the decay ends at 0.502 of the peak. A level that doesn't get there gives the time up to
    // the note-off.
    int sustainAt = peakAt;
    while (sustainAt < noteOff && e[(size_t) sustainAt] > (float) (sustain + 0.002) * peak)
        ++sustainAt;
    // Searched backwards for the last sample above 0.1 % of the peak, 60 dB down, so a dip within
    // the release can't end it early. No such sample after the note-off gives 0.
    int end = (int) e.size() - 1;
    while (end > noteOff && e[(size_t) end] <= 0.001f * peak)
        --end;

    auto ms = [] (int frames) { return frames * 1000.0 / rate; };
    return { ms (peakAt - noteOn), ms (sustainAt - peakAt), ms (end - noteOff) };
}

// Idle voices report -1 and are left out. Sorted, because the order of the voices needn't be that
// of the notes; a note held by two voices appears twice.
std::vector<int> SoundingNotes (juce::Synthesiser& s)
{
    std::vector<int> notes;
    for (int i = 0; i < s.getNumVoices(); ++i)
        if (const int n = s.getVoice (i)->getCurrentlyPlayingNote(); n >= 0)
            notes.push_back (n);
    std::sort (notes.begin(), notes.end());
    return notes;
}

double NoteFrequency (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Frequency by zero crossings over [start, start + n). */
double CrossingFrequency (const juce::AudioBuffer<float>& b, int start, int n)
{
    // Counts rising crossings only, one per period, so n crossings span n - 1 periods. Five of
    // them with the first and last 384 frames apart give 4 * 48000 / 384 = 500 Hz. Fewer than two
    // give 0, which also keeps a zero distance out of the division.
    int first = -1, last = -1, count = 0;
    for (int i = start + 1; i < start + n; ++i)
        if (b.getSample (0, i - 1) < 0.0f && b.getSample (0, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

/** The subtractive synthesiser with one sine oscillator sounding. */
std::unique_ptr<InternalPlugin> SineElectroSynth()
{
    auto p = Create (10, rate, block);
    BuildVoices (*p);
    auto& es = dynamic_cast<ElectroSynth&> (*p);
    es.SetOscillatorWaveType (0, 0);
    // The volumes of the second and third oscillator follow the first one's index; -80 leaves the
    // first as good as alone.
    Set (*p, ElectroSynth::oscillatorVolume + 1, -80.0);
    Set (*p, ElectroSynth::oscillatorVolume + 2, -80.0);
    return p;
}

/** The pulse synthesiser with only oscillator k sounding, as a sine. */
std::unique_ptr<InternalPlugin> SinePulseSynth (int k)
{
    auto p = Create (23, rate, block);
    BuildVoices (*p);
    auto& ve = dynamic_cast<VoridovEvavo&> (*p);
    for (int o = 0; o < 3; ++o)
    {
        ve.SetOscillatorWaveform (o, 0);
        // Each oscillator has a run of ten parameters that starts with its volume: oscillator 2
        // begins at oscillatorA + 20. Offset 1 is the pan, 6 to 9 are attack, decay, sustain and
        // release.
        if (o != k)
            Set (*p, VoridovEvavo::oscillatorA + 10 * o, -80.0);
    }
    return p;
}
} // namespace

TEST (Envelope, RenderedNotesKeepTheirTimes)
{
    struct Case { double attack, decay, sustain, release; };
    const Case cases[] = { { 1.0, 1.0, 0.5, 100.0 }, { 50.0, 30.0, 0.5, 100.0 }, { 20.0, 80.0, 0.25, 40.0 } };
    // Frame 1000 lies 232 frames into its block, so a start inside a block is measured. The note
    // is held for 13400 frames, 279 ms, long enough for the longest attack and decay here (100 ms
    // together) to reach the sustain.
    const int noteOn = 1000, noteOff = (int) (0.3 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attack) + "/" + juce::String (c.decay) + "/" + juce::String (c.sustain) + "/" + juce::String (c.release));
        std::vector<TimedMessage> m;
        // Note 93 is 1760 Hz, a period of about 0.6 ms, short enough for the envelope to be read
        // to within the 1 ms tolerance.
        AddNote (m, noteOn, 93, 127, noteOff - noteOn);
        // The release time is that of a fall from full level, so from the sustain level it takes
        // its share: 0.5 of 100 ms is 50 ms, 0.25 of 40 ms is 10 ms.
        const auto expectRelease = c.sustain * c.release;

        auto es = SineElectroSynth();
        Set (*es, ElectroSynth::attack, c.attack);
        Set (*es, ElectroSynth::decay, c.decay);
        Set (*es, ElectroSynth::sustain, c.sustain);
        Set (*es, ElectroSynth::release, c.release);
        const auto t = MeasureTimes (AnalyticEnvelope (Render (*es, (int) (0.6 * rate), block, m), 0), noteOn, noteOff, c.sustain);
        EXPECT_NEAR (t.attack, c.attack, 1.0) << "subtractive attack";
        EXPECT_NEAR (t.decay, c.decay, 1.0) << "subtractive decay";
        EXPECT_NEAR (t.release, expectRelease, 1.0) << "subtractive release";

        auto ve = SinePulseSynth (0);
        Set (*ve, VoridovEvavo::oscillatorA + 6, c.attack);
        Set (*ve, VoridovEvavo::oscillatorA + 7, c.decay);
        Set (*ve, VoridovEvavo::oscillatorA + 8, c.sustain);
        Set (*ve, VoridovEvavo::oscillatorA + 9, c.release);
        const auto u = MeasureTimes (AnalyticEnvelope (Render (*ve, (int) (0.6 * rate), block, m), 0), noteOn, noteOff, c.sustain);
        EXPECT_NEAR (u.attack, c.attack, 1.0) << "pulse attack";
        EXPECT_NEAR (u.decay, c.decay, 1.0) << "pulse decay";
        EXPECT_NEAR (u.release, expectRelease, 1.0) << "pulse release";
    }
}

TEST (Envelope, SamplerEnvelopeOnAConstantRegion)
{
    TempFolder folder;
    // A constant sample turns the output into the envelope itself, times a fixed gain, so the
    // absolute sample values are measured directly.
    WriteAudioFile (folder / "dc.wav", MakeBuffer (1, (int) rate * 2, [] (int, int) { return 0.5f; }), rate);
    (folder / "dc.sfz").replaceWithText ("<region> sample=dc.wav loop_mode=loop_continuous\n");

    auto p = Create (11, rate, block);
    ASSERT_TRUE (dynamic_cast<ElectroSamplerAP&> (*p).LoadSampleBank (folder / "dc.sfz"));
    Set (*p, ElectroSamplerAP::attack, 20.0);
    Set (*p, ElectroSamplerAP::decay, 30.0);
    Set (*p, ElectroSamplerAP::sustain, 0.5);
    Set (*p, ElectroSamplerAP::release, 100.0);

    const int noteOn = 777, noteOff = (int) (0.25 * rate);
    std::vector<TimedMessage> m;
    AddNote (m, noteOn, 60, 127, noteOff - noteOn);
    auto out = Render (*p, (int) (0.5 * rate), block, m);
    std::vector<float> e ((size_t) out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
        e[(size_t) i] = std::abs (out.getSample (0, i));

    const auto t = MeasureTimes (e, noteOn, noteOff, 0.5);
    EXPECT_NEAR (t.attack, 20.0, 1.0);
    EXPECT_NEAR (t.decay, 30.0, 1.0);
    EXPECT_NEAR (t.release, 50.0, 1.0);
    // Frame 777 is nine frames into its block; an event moved to the block's start would show here
    // as 768.
    EXPECT_EQ (FirstFrameAbove (out, 0, 1.0e-6f), noteOn) << "the note starts on its own sample";
}

TEST (Polyphony, TenNotesGiveTenPeaksAndAnEleventhSteals)
{
    // Neighbouring notes are three or four semitones apart, so their fundamentals stay separate
    // peaks even when oscillator 2 plays them two octaves down (about 33 and 39 Hz for the lowest
    // two).
    const int notes[] = { 48, 51, 55, 58, 62, 65, 69, 72, 76, 79 };
    const int frames = (int) rate;

    auto check = [&] (InternalPlugin& p, juce::Synthesiser& synth, int transpose) {
        std::vector<TimedMessage> m;
        for (int n : notes)
            AddNote (m, 0, n, 100, -1);
        auto out = Render (p, frames, block, m);
        const auto spectrum = Spectrum (out, 0, frames / 4, frames / 2, 65536);
        for (int n : notes)
            EXPECT_TRUE (HasPeakNear (spectrum, rate / 65536, NoteFrequency (n + transpose), 1.5, 30.0)) << "note " << n;
        EXPECT_EQ (SoundingNotes (synth).size(), 10u);

        // An eleventh note takes a voice: still ten, the new one among them.
        std::vector<TimedMessage> more;
        AddNote (more, 0, 84, 100, -1);
        auto after = Render (p, frames / 2, block, more);
        const auto sounding = SoundingNotes (synth);
        EXPECT_EQ (sounding.size(), 10u);
        EXPECT_TRUE (std::find (sounding.begin(), sounding.end(), 84) != sounding.end());
        const auto spectrum2 = Spectrum (after, 0, frames / 8, frames / 4, 65536);
        EXPECT_TRUE (HasPeakNear (spectrum2, rate / 65536, NoteFrequency (84 + transpose), 1.5, 30.0));
    };

    {
        SCOPED_TRACE ("subtractive");
        auto p = SineElectroSynth();
        check (*p, dynamic_cast<ElectroSynth&> (*p).GetSynthesiser(), 0);
    }
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE ("pulse oscillator " + juce::String (k));
        auto p = SinePulseSynth (k);
        // Oscillator 2 sounds 24 semitones below the played note, and each oscillator has its own
        // synthesiser with its own ten voices.
        check (*p, dynamic_cast<VoridovEvavo&> (*p).GetSynth (k), k == 2 ? -24 : 0);
    }
}

TEST (Polyphony, MonoKeepsTheLastNoteAndReturnsToTheHeldOne)
{
    for (int type : { 10, 23 })
    {
        SCOPED_TRACE (type);
        auto p = type == 10 ? SineElectroSynth() : SinePulseSynth (0);
        Set (*p, type == 10 ? (int) ElectroSynth::monoPoly : (int) VoridovEvavo::monoPoly, 0.0);
        // The mode takes effect when a block rebuilds the pool; until then the polyphonic voices
        // from the helper's block are still there.
        BuildVoices (*p);
        auto& synth = type == 10 ? (HeldNoteSynthesiser&) dynamic_cast<ElectroSynth&> (*p).GetSynthesiser()
                                 : (HeldNoteSynthesiser&) dynamic_cast<VoridovEvavo&> (*p).GetSynth (0);
        ASSERT_EQ (synth.getNumVoices(), 1);

        // The first note stays held under the second. The velocities differ widely so that the
        // return to 60 shows whose velocity is used.
        std::vector<TimedMessage> m { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 40) },
                                      { 100, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 120) } };
        auto held = Render (*p, (int) rate / 2, block, m);
        EXPECT_NEAR (PeakFrequency (held, 0, (int) rate / 8, (int) rate / 4, rate), NoteFrequency (64), 1.0) << "last-note priority";

        std::vector<TimedMessage> release { { 0, juce::MidiMessage::noteOff (1, 64) } };
        auto back = Render (*p, (int) rate / 2, block, release);
        // Fetched after the rebuild, as a rebuild replaces the voices; no mode change follows, so
        // the pointer holds for the last render too.
        auto* voice = synth.GetOscillatorVoice (0);
        EXPECT_EQ (voice->getCurrentlyPlayingNote(), 60);
        EXPECT_FLOAT_EQ (voice->targetGain.load(), VelocityToGain (40.0f / 127.0f)) << "at the velocity it was held with";
        EXPECT_NEAR (PeakFrequency (back, 0, (int) rate / 8, (int) rate / 4, rate), NoteFrequency (60), 1.0);

        std::vector<TimedMessage> last { { 0, juce::MidiMessage::noteOff (1, 60) } };
        Render (*p, (int) rate / 2, block, last);
        EXPECT_EQ (voice->getCurrentlyPlayingNote(), -1) << "the last release frees the voice";
    }
}

TEST (Polyphony, MonoGlideTakesItsTimeAndIsClamped)
{
    auto p = SineElectroSynth();
    Set (*p, ElectroSynth::monoPoly, 0.0);
    Set (*p, ElectroSynth::porta, 100.0);
    BuildVoices (*p);
    auto* voice = dynamic_cast<ElectroSynth&> (*p).GetSynthesiser().GetOscillatorVoice (0);

    // Parameter level: 100 x |d| / Porta ms, and the depth clamped to 1200 cents.
    std::vector<TimedMessage> m { { 0, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) },
                                  { (int) rate / 4, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    Render (*p, (int) rate / 2, block, m);
    // From 40 to 60 is 20 semitones: 100 * 20 / 100 = 20 ms, counted on the full distance. The
    // depth is negative because the glide starts below the new note, and its -2000 cents are cut
    // to -1200.
    EXPECT_NEAR (voice->pitchEnv.decay->GetValueAsDouble(), 100.0 * 20.0 / 100.0, 0.05);
    EXPECT_DOUBLE_EQ (voice->pitchEnvAmount->GetValueAsDouble(), -1200.0);

    // Rendered: an octave at Porta 10 lasts 120 ms, the pitch passing the middle at 60 ms.
    auto q = SineElectroSynth();
    Set (*q, ElectroSynth::monoPoly, 0.0);
    Set (*q, ElectroSynth::porta, 10.0);
    BuildVoices (*q);
    const int second = (int) rate / 4;
    std::vector<TimedMessage> glide { { 0, juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100) },
                                      { second, juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100) } };
    auto out = Render (*q, (int) rate, 64, glide);
    // 8 ms are 384 frames, about six periods at the middle pitch of 740 Hz: enough crossings to
    // measure, short enough to catch a moving pitch.
    const int window = (int) (0.008 * rate);
    auto semitonesAt = [&] (double ms) {
        // Centres the window on the given time: at 60 ms it starts at 12000 + 2880 - 192 = 14688.
        const int at = second + (int) (ms / 1000.0 * rate) - window / 2;
        return 12.0 * std::log2 (CrossingFrequency (out, at, window) / 440.0) + 69.0;
    };
    // Halfway in time is halfway in semitones, 78. The tolerance is wider here because the pitch
    // moves 0.8 semitones within the window; at 140 ms the glide has been over for 20 ms.
    EXPECT_NEAR (semitonesAt (60.0), 78.0, 0.5);
    EXPECT_NEAR (semitonesAt (140.0), 84.0, 0.1);

    // No glide at 500 and above: the depth is cleared at every mono note.
    Set (*q, ElectroSynth::porta, 600.0);
    // The octave glide gave this same voice a depth, so 0 here means this note cleared it.
    std::vector<TimedMessage> jump { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    Render (*q, block, block, jump);
    EXPECT_EQ (dynamic_cast<ElectroSynth&> (*q).GetSynthesiser().GetOscillatorVoice (0)->pitchEnvAmount->GetValueAsDouble(), 0.0);
}

TEST (PanLaw, MasterPanSendsMinusHundredToChannelZero)
{
    struct Instrument { int type, pan; };
    for (const auto& ins : { Instrument { 10, ElectroSynth::pan }, Instrument { 23, VoridovEvavo::pan } })
    {
        SCOPED_TRACE (ins.type);
        auto render = [&] (double pan) {
            auto p = Create (ins.type, rate, block);
            Set (*p, ins.pan, pan);
            std::vector<TimedMessage> m;
            AddNote (m, 0, 69, 100, -1);
            return Render (*p, (int) rate / 2, block, m);
        };
        const auto centre = render (0.0), left = render (-100.0);
        const int from = (int) rate / 4, n = (int) rate / 8;
        const double c0 = Rms (centre, 0, from, n), c1 = Rms (centre, 1, from, n);
        // Each channel is compared with itself at centre, which cancels the level of the note.
        // Hard left raises channel 0 by 3 dB (about 1.41 times) and keeps channel 1 at -21 dB
        // (about 0.09) rather than silent.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (Rms (left, 0, from, n) / c0), 3.0, 0.1);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (Rms (left, 1, from, n) / c1), -21.0, 0.1);
    }
}

TEST (PanLaw, MasterChangeRampsOverExactlyOneBlock)
{
    // The two renders differ in nothing but the move, so their ratio is the change in pan gain
    // alone.
    auto render = [] (bool move) {
        auto p = Create (10, rate, block);
        std::vector<TimedMessage> m;
        AddNote (m, 0, 69, 100, -1);
        return Render (*p, 8 * block, block, m, [&] (int start) {
            if (move && start == 4 * block)
                Set (*p, ElectroSynth::pan, -100.0);
        });
    };
    const auto still = render (false), moved = render (true);

    const float targets[2] { PanLawLeft (0.0), PanLawRight (0.0) };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2 * block; ++i)
        {
            const int at = 4 * block + i;
            // A straight ramp from the centre gain of 1: sample 0 of the block is still unchanged,
            // sample 128 is halfway to the target, and from sample 256 on the target holds.
            const float gain = i < block ? 1.0f + (targets[c] - 1.0f) * (float) i / block : targets[c];
            ASSERT_NEAR (moved.getSample (c, at), still.getSample (c, at) * gain, 2.0e-5f) << "channel " << c << " sample " << i;
        }
}

TEST (PanLaw, OscillatorPansFollowTheSameSide)
{
    struct Case { int type, index; };
    for (const auto& c : { Case { 10, ElectroSynth::oscillatorPan }, Case { 23, VoridovEvavo::oscillatorA + 1 } })
    {
        SCOPED_TRACE (c.type);
        auto p = c.type == 10 ? SineElectroSynth() : SinePulseSynth (0);
        Set (*p, c.index, -100.0);
        std::vector<TimedMessage> m;
        AddNote (m, 0, 69, 100, -1);
        auto out = Render (*p, (int) rate / 2, block, m);
        const int from = (int) rate / 4, n = (int) rate / 8;
        EXPECT_GT (Rms (out, 0, from, n), 10.0 * Rms (out, 1, from, n)) << "-100 is channel 0";
    }
}

TEST (PulseSynth, LinkedModeHearsOscillatorATwice)
{
    auto render = [] (bool linked) {
        auto p = SinePulseSynth (0);
        dynamic_cast<VoridovEvavo&> (*p).SetLinkFxMix (linked);
        std::vector<TimedMessage> m;
        AddNote (m, 0, 69, 100, -1);
        return Render (*p, (int) rate / 2, block, m);
    };
    const auto linked = render (true), unlinked = render (false);
    const int from = (int) rate / 4, n = (int) rate / 8;
    // With the other two oscillators at -80 only A is heard in effect, so linked mode shows as a
    // plain factor of 2, about 6 dB.
    EXPECT_NEAR (Rms (linked, 0, from, n) / Rms (unlinked, 0, from, n), 2.0, 0.002);
}

TEST (Voices, AStateWithoutBendOrGlideKeepsTheirDefaults)
{
    for (int type : { 10, 23 })
    {
        auto p = Create (type, rate, block);
        auto& synth = type == 10 ? (HeldNoteSynthesiser&) dynamic_cast<ElectroSynth&> (*p).GetSynthesiser()
                                 : (HeldNoteSynthesiser&) dynamic_cast<VoridovEvavo&> (*p).GetSynth (0);
        auto* voice = synth.GetOscillatorVoice (0);
        voice->LoadState (juce::ValueTree ("state"));
        EXPECT_EQ (voice->pitchBendAmount.load(), 1.0f);
        EXPECT_EQ (voice->portSpeed.load(), 1000.0f);

        // A speed of 0 in a state still glides, at the slowest speed, rather than dividing by 0.
        juce::ValueTree slow ("state");
        slow.setProperty ("portSpeedSemisPerSec", 0.0, nullptr);
        voice->LoadState (slow);
        // The glide time is worked out from the speed here; a plain division by 0 would leave an
        // infinite decay.
        voice->StartGlide (60);
        EXPECT_TRUE (std::isfinite (voice->pitchEnv.decay->GetValueAsDouble()));
    }
}
