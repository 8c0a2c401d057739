/*
 * Makes an instrument, drives it block by block with timed MIDI, and reduces the resulting audio
 * to figures a test can compare. Create publishes the rate and block size before the factory runs,
 * AddNote fills a message list, and Render turns that list into a stereo buffer for the spectral,
 * envelope and level functions. PeakFrequency picks its transform size, takes its magnitudes from
 * Spectrum and refines the winning bin. SettleDrumRenders calls Render itself, because finished
 * drum renders are picked up while a block is processed. Rate and block size belong to the engine,
 * so a later Create replaces them.
 */
#include "tests/instruments/InstrumentTestSupport.h"

#include "app/EngineGlobals.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "plugins/InternalPluginFactory.h"

#include <kissfft/kiss_fft.h>
#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <cstring>

namespace InstrumentTests
{
std::unique_ptr<InternalPlugin> Create (int type, double rate, int block)
{
    RegisterModelClasses();
    RegisterInstrumentPlugins();
    RegisterMidiEffectPlugins (nullptr);
    // The factory call takes neither rate nor block size, so both must be published before it.
    SetEngineSampleRate (rate);
    SetEngineBlockSize (block);
    return CreateInternalPlugin (type, nullptr, false);
}

juce::AudioBuffer<float> Render (InternalPlugin& plugin, int frames, int block, const std::vector<TimedMessage>& messages,
                                 const std::function<void (int)>& onBlock)
{
    juce::AudioBuffer<float> out (2, frames);
    out.clear();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < frames; start += block)
    {
        // With 1000 frames and blocks of 256, the last block starts at 768 and holds 232 frames.
        const int n = juce::jmin (block, frames - start);
        if (onBlock)
            onBlock (start);
        // The final true keeps the existing allocation when the last block shrinks the buffer.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        // The whole list is scanned for each block, so messages need not be sorted by frame. The
        // range is half open: a message at start + n lands at offset 0 of the next block, and one
        // at or after frames is never sent. Messages on the same frame keep their list order.
        for (const auto& m : messages)
            if (m.frame >= start && m.frame < start + n)
                midi.addEvent (m.message, m.frame - start);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }
    return out;
}

void AddNote (std::vector<TimedMessage>& messages, int frame, int note, int velocity, int length)
{
    messages.push_back ({ frame, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) });
    if (length >= 0)
        messages.push_back ({ frame + length, juce::MidiMessage::noteOff (1, note) });
}

std::vector<double> Spectrum (const juce::AudioBuffer<float>& buffer, int channel, int start, int n, int fftSize)
{
    // Samples past n stay zero, which pads the transform. The window divides by n - 1, so n must
    // be at least 2.
    std::vector<float> in ((size_t) fftSize, 0.0f);
    const float* x = buffer.getReadPointer (channel);
    for (int i = 0; i < n && i < fftSize; ++i)
        in[(size_t) i] = x[start + i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1)));

    // A real transform yields fftSize / 2 + 1 bins, from DC to Nyquist; their magnitudes are left
    // unscaled.
    std::vector<kiss_fft_cpx> out ((size_t) fftSize / 2 + 1);
    auto cfg = kiss_fftr_alloc (fftSize, 0, nullptr, nullptr);
    kiss_fftr (cfg, in.data(), out.data());
    kiss_fftr_free (cfg);

    std::vector<double> m (out.size());
    for (size_t k = 0; k < out.size(); ++k)
        m[k] = std::hypot ((double) out[k].r, (double) out[k].i);
    return m;
}

namespace
{
// Takes the smallest power of two that is at least 4 * n, but no less than 65536. For n = 36000
// that is 262144, a bin width of about 0.18 Hz at 48 kHz.
int FftSizeFor (int n)
{
    int size = 1;
    while (size < 4 * n)
        size <<= 1;
    return juce::jmax (size, 65536);
}

// Fits a parabola through the logarithms of bin k and its neighbours and returns the vertex as a
// fractional bin. Logs of 0, 2 and 1 give d = -3 and a shift of 0.17 towards the louder side. The
// tiny offset keeps the log of a zero bin finite.
double Interpolated (const std::vector<double>& m, size_t k)
{
    if (k == 0 || k + 1 >= m.size())
        return (double) k;
    const double a = std::log (m[k - 1] + 1e-30), b = std::log (m[k] + 1e-30), c = std::log (m[k + 1] + 1e-30);
    const double d = a - 2.0 * b + c;
    return d == 0.0 ? (double) k : (double) k + 0.5 * (a - c) / d;
}
} // namespace

double PeakFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int n, double rate, double lo, double hi)
{
    const int size = FftSizeFor (n);
    const auto m = Spectrum (buffer, channel, start, n, size);
    const double binHz = rate / size;
    size_t best = 0;
    // The first bin in range is taken whatever its size, so a strong DC bin cannot stay as best.
    // An empty range leaves best at 0 and the result at 0 Hz.
    for (size_t k = (size_t) std::ceil (lo / binHz); k < m.size() && (double) k * binHz <= hi; ++k)
        if (m[k] > m[best] || best == 0)
            best = k;
    return Interpolated (m, best) * binHz;
}

bool HasPeakNear (const std::vector<double>& m, double binHz, double f, double toleranceHz, double dB)
{
    double strongest = 0.0;
    for (double v : m)
        strongest = juce::jmax (strongest, v);

    // Both ends are clamped to inner bins, because the loop reads k - 1 and k + 1.
    const auto from = (size_t) juce::jmax (1.0, std::floor ((f - toleranceHz) / binHz));
    const auto to = (size_t) juce::jmin ((double) m.size() - 2.0, std::ceil ((f + toleranceHz) / binHz));
    for (size_t k = from; k <= to; ++k)
        if (m[k] >= m[k - 1] && m[k] >= m[k + 1] && m[k] >= strongest * std::pow (10.0, -dB / 20.0))
            return true;
    return false;
}

std::vector<float> AnalyticEnvelope (const juce::AudioBuffer<float>& b, int channel)
{
    const int n = b.getNumSamples();
    int size = 1;
    // Padding to at least twice the length keeps the circular transform from wrapping one end of
    // the signal onto the other.
    while (size < 2 * n)
        size <<= 1;

    std::vector<kiss_fft_cpx> x ((size_t) size), X ((size_t) size);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = { b.getSample (channel, i), 0.0f };

    auto forward = kiss_fft_alloc (size, 0, nullptr, nullptr);
    auto inverse = kiss_fft_alloc (size, 1, nullptr, nullptr);
    kiss_fft (forward, x.data(), X.data());
    // Doubling the positive frequencies and clearing the negative ones leaves the analytic signal,
    // whose real part is the input. DC and Nyquist have no mirror bin and stay as they are.
    for (int k = 1; k < size / 2; ++k)
    {
        X[(size_t) k].r *= 2.0f;
        X[(size_t) k].i *= 2.0f;
    }
    for (int k = size / 2 + 1; k < size; ++k)
        X[(size_t) k] = { 0.0f, 0.0f };
    kiss_fft (inverse, X.data(), x.data());
    kiss_fft_free (forward);
    kiss_fft_free (inverse);

    std::vector<float> e ((size_t) n);
    // KISS FFT does not normalise its inverse, hence the division by size.
    for (int i = 0; i < n; ++i)
        e[(size_t) i] = std::hypot (x[(size_t) i].r, x[(size_t) i].i) / (float) size;
    return e;
}

int FirstFrameAbove (const juce::AudioBuffer<float>& b, int start, float threshold)
{
    for (int i = start; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs (b.getSample (c, i)) > threshold)
                return i;
    return -1;
}

int LastFrameAbove (const juce::AudioBuffer<float>& b, float threshold)
{
    for (int i = b.getNumSamples(); --i >= 0;)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs (b.getSample (c, i)) > threshold)
                return i;
    return -1;
}

double Rms (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) b.getSample (channel, start + i) * b.getSample (channel, start + i);
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

juce::AudioBuffer<float> ReadAudioFile (const juce::File& file, double* rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives an empty buffer and leaves *rate untouched.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return b;
}

juce::String DumpParameters (const InternalPlugin& plugin)
{
    juce::String text;
    for (int i = 0; i < plugin.GetNumManagedParameters(); ++i)
    {
        const auto* p = plugin.GetManagedParameter (i);
        text << i << " | " << p->GetName() << " | " << p->GetLabel() << " | " << p->GetUnits() << " | "
             << juce::String (p->GetMinimumAsDouble(), 6) << " | " << juce::String (p->GetMaximumAsDouble(), 6) << " | "
             << juce::String (p->GetSkew(), 3) << " | " << juce::String (p->GetValueAsDouble(), 6) << "\n";
    }
    return text;
}

bool SettleDrumRenders (InternalPlugin& plugin, int block)
{
    // The reference cast throws std::bad_cast for a plugin that is not a DrumSampler.
    auto& drums = dynamic_cast<DrumSampler&> (plugin);
    for (int tries = 0; tries < 100; ++tries)
    {
        if (auto* thread = GetDrumSamplerRenderThread(); thread != nullptr && ! thread->WaitUntilIdle (30000))
            return false;
        Render (plugin, block, block, {});   // the block swaps the finished renders in

        bool settled = true;
        // Only each sound's first sample is checked, and a pad without one counts as settled.
        for (int i = 0; i < drums.GetNumSounds(); ++i)
            if (auto layer = drums.GetSound (i)->GetFirstSample(); layer != nullptr && ! layer->IsRenderSettled())
                settled = false;
        if (settled)
            return true;
    }
    return false;
}

bool BitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    // Comparing bytes tells 0.0 from -0.0 and accepts equal NaN patterns. Both buffers need at
    // least two channels.
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace InstrumentTests
