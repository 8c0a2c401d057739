/*
 * Renders one sampled region per note by reading its audio at a varying rate and adding the result
 * to the synthesiser's output. startNote fixes the key ratio and velocity gain, TargetRate folds
 * in wheel and modulation, and renderNextBlock moves the read position on. Looped regions are
 * first unrolled into a scratch window, so that the reader sees one straight run of frames. A
 * released note keeps its voice until a later block finds the amplitude envelope inactive.
 */
#include "instruments/FMSamplerVoice.h"

#include "app/EngineGlobals.h"
#include "instruments/FMSamplerSound.h"
#include "instruments/InstrumentGain.h"
#include "instruments/InstrumentParameters.h"

#include <cmath>

FMSamplerVoice::FMSamplerVoice()
    : pitchEnvAmount (MakeInstrumentParameter ("Pitch Env Amount", "cents", -12000.0, 12000.0, 1.0, 0.0))
{
    pitchEnvelope.sampleRate = (double) (juce::int64) GetEngineSampleRate();
    PrepareBuffers (512);
}

void FMSamplerVoice::PrepareBuffers (int blockSize)
{
    blockSize = juce::jmax (1, blockSize);
    if (workBuffer.getNumSamples() < blockSize)
        workBuffer.setSize (2, blockSize, false, false, true);
    // The window must hold a whole block's travel at the highest rate, with room for the
    // fractional start and the interpolation: 512 samples give 32 x 512 + 4 = 16388 frames.
    const int windowFrames = (int) std::ceil (maxPlaybackRate * blockSize) + 4;
    if (window.getNumSamples() < windowFrames)
        window.setSize (2, windowFrames, false, false, true);
    rateRamp.reserve ((size_t) blockSize);
    envelopeValues.reserve ((size_t) blockSize);
}

double FMSamplerVoice::TargetRate() const noexcept
{
    const float wheelAndModulation = (float) std::pow (2.0, bendRange.load() * pitchWheel / 12.0)
                                     * (float) std::pow (2.0, pitchModulation.load() / 12.0);
    // The upper limit keeps a block's travel within the window that PrepareBuffers sizes. A wheel
    // at 0.5 with a bend range of 2 adds one semitone, a factor of about 1.059.
    return juce::jlimit (0.0, maxPlaybackRate, (double) wheelAndModulation * keyRatio);
}

void FMSamplerVoice::startNote (int note, float velocity, juce::SynthesiserSound* s, int wheelPosition)
{
    auto* sound = dynamic_cast<FMSamplerSound*> (s);
    if (sound == nullptr)
        return;

    // Equal temperament: note 72 on root key 60 without transpose gives 2.0. Set before TargetRate
    // is called below, which multiplies by it.
    keyRatio = std::pow (2.0, (sound->transpose + note - sound->rootKey) / 12.0);
    position = 0.0;
    velocityGain = VelocityToGain (velocity);
    lastGain = velocityGain;
    playbackRate = TargetRate();   // with the wheel stored before this note

    ampEnvelope.StartAttack();
    pitchWheel = (wheelPosition - 8192) / 8192.0;
    pitchEnvelope.StartAttack();
    if (filterEnvelope != nullptr)
        filterEnvelope->StartAttack();
}

void FMSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
        ampEnvelope.StartRelease();
    else
        clearCurrentNote();
}

void FMSamplerVoice::pitchWheelMoved (int value)
{
    pitchWheel = (value - 8192) / 8192.0;
}

void FMSamplerVoice::FillLoopWindow (const juce::AudioBuffer<float>& audio, int loopStart, int loopEnd, int count) noexcept
{
    // From the position to the loop end, then the loop over and over: a loop shorter than the
    // block's travel still fills the window.
    int from = (int) position;
    int written = 0;
    // Needs loopStart < loopEnd, or the chunks would never be positive and this would not end.
    // With a loop of 100 to 300, position 250 and count 500, the chunks are 50, 200, 200 and 50
    // frames.
    while (written < count)
    {
        if (from >= loopEnd)
            from = loopStart;
        const int chunk = juce::jmin (count - written, loopEnd - from);
        // A mono region feeds its single channel to both sides.
        for (int c = 0; c < 2; ++c)
            window.copyFrom (c, written, audio, juce::jmin (c, audio.getNumChannels() - 1), from, chunk);
        written += chunk;
        from += chunk;
    }
}

void FMSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int s, int n)
{
    auto* sound = dynamic_cast<FMSamplerSound*> (getCurrentlyPlayingSound().get());
    if (sound == nullptr || n <= 0)
        return;

    const auto& audio = sound->GetAudio();
    const int frames = audio.getNumSamples();
    if (frames <= 0 || audio.getNumChannels() == 0)
        return;

    if (workBuffer.getNumSamples() < n)
        PrepareBuffers (n);
    float* work[2] { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    juce::AudioBuffer<float> view (work, 2, n);
    view.clear();

    const double o = TargetRate();
    ampEnvelope.sampleRate = (double) (juce::int64) getSampleRate();
    ampEnvelope.Advance (0);   // the activity check

    // Once the tail has run out, clearCurrentNote is what frees the voice for new notes.
    if (! ampEnvelope.active)
    {
        if (getCurrentlyPlayingNote() >= 0)
            clearCurrentNote();
        ClearIfNotANumber (output, output.getNumSamples());
        return;
    }

    ampEnvelope.RenderEnvelope (envelopeValues, n);

    const float r = (float) playbackRate;
    rateRamp.resize ((size_t) n);
    for (int k = 0; k < n; ++k)
        rateRamp[(size_t) k] = r + (float) k * ((float) o - r) / (float) n;

    // Frames travelled: the mean of the old and new rates times the block length, so going from 1
    // to 2 over 512 samples moves 768 frames.
    const float m = ((float) o + r) * (float) n / 2.0f;
    playbackRate = o;

    const double f = position - std::floor (position);
    const bool looping = sound->loop && sound->loopStart >= 0 && sound->loopStart < sound->loopEnd && sound->loopEnd <= frames;

    if (looping)
    {
        // Whole frames needed from the fractional start f, plus one for interpolation: f = 0.25
        // and m = 768 need 770.
        const int count = juce::jmin (window.getNumSamples(), (int) std::ceil (f + m + 1.0));
        float* w[2] { window.getWritePointer (0), window.getWritePointer (1) };
        juce::AudioBuffer<float> windowView (w, 2, count);
        FillLoopWindow (audio, sound->loopStart, sound->loopEnd, count);
        reader.ReadLinear (windowView, view, rateRamp.data(), f);
    }
    else
    {
        reader.ReadLinear (audio, view, rateRamp.data(), position);
    }

    const float g = sound->GetKeyCrossfadeGain (getCurrentlyPlayingNote()) * velocityGain;
    for (int c = juce::jmin (2, output.getNumChannels()); --c >= 0;)
    {
        juce::FloatVectorOperations::multiply (work[c], envelopeValues.data(), n);
        output.addFromWithRamp (c, s, work[c], n, lastGain, g);
        lastGain = g;
    }

    position += m;
    if (looping)
    {
        const double length = sound->loopEnd - sound->loopStart;
        // fmod covers a travel of several loop lengths: with a loop of 100 to 300, position 750
        // becomes 100 + (450 mod 200) = 150.
        if (position >= sound->loopEnd)
            position = sound->loopEnd - length + std::fmod (position - sound->loopEnd, length);
    }
    else if (position >= frames)
    {
        // The end of a one-shot region ends the note without a tail.
        ampEnvelope.attacking = ampEnvelope.releasing = ampEnvelope.decaying = false;
        ampEnvelope.active = false;
    }

    ClearIfNotANumber (output, output.getNumSamples());
}
