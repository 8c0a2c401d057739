#include "effects/CompressorAP.h"

#include "effects/RingBuffer.h"
#include "platform/Threading.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
struct ParameterRow
{
    const char* name;
    const char* units;
    double minimum, maximum, value, skew;
};

const ParameterRow parameterTable[] = {
    { "Threshold", "dB", -40.0, 0.0, -3.0, 1.0 },
    { "Drive", "dB", 0.0, 100.0, 0.0, 1.0 },
    { "Ratio", "", 0.0, 1.0, 0.5, 1.0 },
    { "Attack", "ms", 0.1, 500.0, 0.1, 0.4 },
    { "Release", "ms", 0.1, 5000.0, 10.0, 0.4 },
    { "Lookahead", "ms", 0.0, 10.0, 0.0, 1.0 },
    { "Window", "Samp", 1.0, 100.0, 10.0, 1.0 },
    { "Low Cut", "Hz", 20.0, 20000.0, 200.0, 0.2 },
    { "Hi Cut", "Hz", 20.0, 20000.0, 10000.0, 0.2 },
    { "Gain", "dB", 0.0, 24.0, 0.0, 1.0 },
    { "Knee", "", 0.0, 1.0, 0.5, 1.0 },
};

// The detector's filters stay below half the rate whatever a cutoff or a loaded range says.
double DetectorCutoff (double hz, double sampleRate) noexcept
{
    return juce::jlimit (1.0, 0.45 * sampleRate, std::isfinite (hz) ? hz : 1000.0);
}

float DecibelsToGain (double decibels) noexcept
{
    return decibels > -100.0 ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
}

// The square root of the mean of the squares, each float square summed in double into eight
// sums by position modulo 8, added pairwise at the end: the sums need not wait on each other,
// and SSE2 takes them two at a time with the very same roundings.
float RmsLevel (const float* x, int n) noexcept
{
    double s[8] {};
    int i = 0;
#if defined(__SSE2__)
    __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd(), a45 = _mm_setzero_pd(), a67 = _mm_setzero_pd();
    for (; i + 8 <= n; i += 8)
    {
        const __m128 p = _mm_loadu_ps (x + i), q = _mm_loadu_ps (x + i + 4);
        const __m128 pp = _mm_mul_ps (p, p), qq = _mm_mul_ps (q, q);
        a01 = _mm_add_pd (a01, _mm_cvtps_pd (pp));
        a23 = _mm_add_pd (a23, _mm_cvtps_pd (_mm_movehl_ps (pp, pp)));
        a45 = _mm_add_pd (a45, _mm_cvtps_pd (qq));
        a67 = _mm_add_pd (a67, _mm_cvtps_pd (_mm_movehl_ps (qq, qq)));
    }
    _mm_storeu_pd (s, a01);
    _mm_storeu_pd (s + 2, a23);
    _mm_storeu_pd (s + 4, a45);
    _mm_storeu_pd (s + 6, a67);
#endif
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += x[i + k] * x[i + k];
    for (int k = 0; i < n; ++i, ++k)
        s[k] += x[i] * x[i];
    const double sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    return n > 0 ? (float) std::sqrt (sum / n) : 0.0f;
}

// (|left| + |right|) x scale, four at a time where SSE2 is there.
void DetectorInput (const float* left, const float* right, float scale, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 k = _mm_set1_ps (scale);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 l = _mm_and_ps (_mm_loadu_ps (left + i), magnitude);
        const __m128 r = _mm_and_ps (_mm_loadu_ps (right + i), magnitude);
        _mm_storeu_ps (out + i, _mm_mul_ps (_mm_add_ps (l, r), k));
    }
#endif
    for (; i < n; ++i)
        out[i] = (std::abs (left[i]) + std::abs (right[i])) * scale;
}

juce::AudioBuffer<float> Piece (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
}
} // namespace

CompressorAP::CompressorAP()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo())), delayBuffer (2, 441), gains (512, 1.0f)
{
    delayBuffer.clear();

    for (const auto& row : parameterTable)
    {
        auto* p = AddManagedParameter (new ParameterValueObject (row.name), true);
        p->SetUnits (row.units);
        p->SetRange (row.minimum, row.maximum);
        p->SetSkew (row.skew);
        p->SetValue (row.value, ParameterValueObject::notifyNobody);
    }
    GetManagedParameter (ratioIndex)->SetSecondaryUnits (":1");

    for (int i : { (int) thresholdIndex, (int) ratioIndex, (int) kneeIndex, (int) lookaheadIndex })
        GetManagedParameter (i)->AddAsynchronousListener (this);

    GetManagedParameter (thresholdIndex)->SetValue (-3.0, ParameterValueObject::notifySynchronousOnly);
    GetManagedParameter (lowCutIndex)->SetValue (200.0, ParameterValueObject::notifySynchronousOnly);
    GetManagedParameter (hiCutIndex)->SetValue (10000.0, ParameterValueObject::notifySynchronousOnly);
    RebuildCurve();
}

CompressorAP::~CompressorAP()
{
    StopListeningToParameters();
    for (int i : { (int) thresholdIndex, (int) ratioIndex, (int) kneeIndex, (int) lookaheadIndex })
        GetManagedParameter (i)->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
}

void CompressorAP::CacheValues() noexcept
{
    threshold = ParameterValue (thresholdIndex);
    ratio = ParameterValue (ratioIndex);
    attack = ParameterValue (attackIndex);
    release = ParameterValue (releaseIndex);
    lookahead = ParameterValue (lookaheadIndex);
    window = ParameterValue (windowIndex);
}

void CompressorAP::UpdateFilter (int index) noexcept
{
    const double rate = getSampleRate();
    if (rate <= 0.0)
        return;

    const double hz = DetectorCutoff (ParameterValue (index), rate);
    if (index == lowCutIndex)
        highPass.SetCoefficients (juce::IIRCoefficients::makeHighPass (rate, hz));
    else
        lowPass.SetCoefficients (juce::IIRCoefficients::makeLowPass (rate, hz));
}

int CompressorAP::GetLookaheadSamples() const noexcept
{
    const double d = getSampleRate() * lookahead.load() * 0.001;
    return std::isfinite (d) ? juce::jlimit (0, lookaheadLimit.load(), (int) d) : 0;
}

void CompressorAP::ReportLatency() noexcept
{
    // Hosts hear of latency changes synchronously: tell them from the message thread. On the
    // audio thread the parameter's asynchronous notification brings it there.
    if (IsAudioThread())
        GetManagedParameter (lookaheadIndex)->Notify (ParameterValueObject::notifyAsynchronousOnly);
    else
        latencyReceiver->setLatencySamples (GetLookaheadSamples());
}

void CompressorAP::ParameterChanged (ParameterValueObject* parameter)
{
    CacheValues();

    if (parameter == GetManagedParameter (lowCutIndex) || parameter == GetManagedParameter (hiCutIndex))
        UpdateFilter (parameter == GetManagedParameter (lowCutIndex) ? lowCutIndex : hiCutIndex);
    else if (parameter == GetManagedParameter (lookaheadIndex))
        ReportLatency();
}

void CompressorAP::AsynchronousValueChanged (ParameterValueObject* parameter)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (parameter == GetManagedParameter (lookaheadIndex))
        latencyReceiver->setLatencySamples (GetLookaheadSamples());
    else
        RebuildCurve();
}

void CompressorAP::RebuildCurve()
{
    TB_ASSERT_MESSAGE_THREAD;
    auto clampPoint = [] (double v) { return (float) juce::jlimit (0, 1000, (int) v); };

    const double r = ParameterValue (ratioIndex);
    const double normalisedThreshold = GetManagedParameter (thresholdIndex)->GetNormalisedValue();
    const float e = 1000.0f * (float) normalisedThreshold;
    const int t = (int) e;
    const int f = (int) (1000.0f - e);
    const double a = 1000.0 * r * (1.0 - normalisedThreshold);
    const float k = 200.0f * (float) ParameterValue (kneeIndex);

    const double y2 = t == 1000 ? 0.0 : f - (f - a) * k / (1000.0 - t);

    transferCurve.clear();
    transferCurve.startNewSubPath (0.0f, 1000.0f);
    transferCurve.lineTo (clampPoint (t - k), clampPoint (f + k));
    transferCurve.quadraticTo (clampPoint (t), clampPoint (f), clampPoint (t + k), clampPoint (y2));
    transferCurve.lineTo (1000.0f, (float) a);
}

void CompressorAP::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);

    const int n = juce::jmax (1, (int) (sampleRate * 0.5));
    if (delayBuffer.getNumChannels() != 2 || delayBuffer.getNumSamples() != n)
        delayBuffer.setSize (2, n);
    delayBuffer.clear();
    writePosition %= n;

    gains.assign ((size_t) juce::jlimit (1, n / 2, blockSize), 1.0f);
    // A loaded range may allow more than the ring holds: the ring keeps one block besides.
    lookaheadLimit = n - (int) gains.size();

    CacheValues();
    UpdateFilter (lowCutIndex);
    UpdateFilter (hiCutIndex);
    ReportLatency();
}

void CompressorAP::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Embedded in the limiter this runs inside the limiter's lock: take ours as well.
    const juce::ScopedLock sl (processLock);
    ApplyDeferredParameterChanges();

    const int n = buffer.getNumSamples();
    const int piece = (int) gains.size();
    if (n <= piece)
    {
        ProcessPiece (buffer);
        return;
    }

    for (int start = 0; start < n; start += piece)
    {
        auto part = Piece (buffer, start, juce::jmin (piece, n - start));
        ProcessPiece (part);
    }
}

void CompressorAP::ProcessPiece (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n <= 0 || channels == 0)
        return;

    threshold = ParameterValue (thresholdIndex);
    ratio = ParameterValue (ratioIndex);
    window = ParameterValue (windowIndex);

    const double s = -1.0 / (double) (float) getSampleRate();
    const double a = std::exp (1000.0 / attack.load() * s);
    const double b = std::exp (1000.0 / release.load() * s);
    const double thresholdDb = threshold.load(), r = ratio.load();
    // Levels at or below -100 dB count as silence, so a threshold there is met by any signal.
    const double thresholdGain = thresholdDb > -100.0 ? std::pow (10.0, thresholdDb * 0.05) : 1.0e-5;
    constexpr double silentGain = 1.0e-5;
    const int w = juce::jlimit (1, maximumWindow, (int) window.load());
    const bool boundedSmoothing = a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0;

    const float* left = block.getReadPointer (0);
    const float* right = channels > 1 ? block.getReadPointer (1) : left;
    inputLevels[0] = (double) RmsLevel (left, n);
    inputLevels[1] = (double) RmsLevel (right, n);

    // |x / 2| summed is the halved sum of |x|: one scaling, folded into the drive.
    const float halfDrive = 0.5f * DecibelsToGain (ParameterValue (driveIndex));
    float* const out = gains.data();
    DetectorInput (left, right, halfDrive, out, n);

    // The loop's running state lives in locals, so that it stays in registers.
    InlineBiquad hp = highPass, lp = lowPass;
    int newest = historyNewest, count = historyCount;
    int oldest = ((newest - count + 1) % maximumWindow + maximumWindow) % maximumWindow;
    double sum = runningSum, env = envelope;
    double* const ring = history.data();
    float g = 1.0f;

    auto next = [] (int index) noexcept { return index + 1 == maximumWindow ? 0 : index + 1; };

    for (int i = 0; i < n; ++i)
    {
        const float x = lp.ProcessSnappingOutput (hp.ProcessSnappingOutput (out[i]));
        const double u = (double) x * (double) x;

        // The window ring: newest in, oldest out, the running sum kept alongside. A window
        // made shorter gives back one sample per sample until it fits.
        if (count == w)
        {
            sum = sum + u - ring[oldest];
            oldest = next (oldest);
            newest = next (newest);
            ring[newest] = u;
        }
        else if (count < w)
        {
            newest = next (newest);
            ring[newest] = u;
            ++count;
            sum += u;
        }
        else
        {
            sum -= ring[oldest];
            oldest = next (oldest);
            --count;
        }

        if (sum < 0.0)
            sum = 0.0;

        const float rms = (float) std::sqrt (sum / count);
        double coefficient = rms > env ? a : b;
        if (boundedSmoothing)
        {
            // With both coefficients in [0, 1] the envelope stays between finite levels, so
            // only a level that is not finite can spoil it, and a level and a coefficient of 0
            // then give the 0 it is reset to. Nothing here waits on the envelope's last step.
            float level = rms;
            if (! std::isfinite (rms))
            {
                level = 0.0f;
                coefficient = 0.0;
            }
            env = (env - level) * coefficient + level;
        }
        else
        {
            env = (env - rms) * coefficient + rms;
            if (! std::isfinite (env))
                env = 0.0;
        }

        // 10^(-(level - threshold) r / 20) in dB terms is (envelope / threshold gain)^-r, one
        // power instead of a logarithm and a power; -100 dB or less of gain is silence.
        g = 1.0f;
        if (env > thresholdGain && r != 0.0)
        {
            const double gain = std::pow (env / thresholdGain, -r);
            g = gain > silentGain ? (float) gain : 0.0f;
        }
        out[i] = g;
    }

    highPass = hp;
    lowPass = lp;
    historyNewest = newest;
    historyCount = count;
    runningSum = sum;
    envelope = env;

    gainReduction = (double) g;
    publishedEnvelope = envelope;

    // The audio is delayed first, so that the gains computed from the undelayed signal look
    // ahead by the delay.
    const int d = GetLookaheadSamples();
    if (d > 0)
    {
        const int length = delayBuffer.getNumSamples();
        WriteToRingBuffer (delayBuffer, writePosition, block, 1.0f, 1.0f);
        ReadFromRingBuffer (block, delayBuffer, (writePosition - d + length) % length, 1.0f, 1.0f);
        writePosition = (writePosition + n) % length;
    }

    for (int c = 0; c < juce::jmin (2, channels); ++c)
        juce::FloatVectorOperations::multiply (block.getWritePointer (c), gains.data(), n);

    const double makeUp = DecibelsToGain (ParameterValue (gainIndex));
    block.applyGainRamp (0, n, (float) previousOutputGain, (float) makeUp);
    previousOutputGain = makeUp;

    outputLevels[0] = (double) RmsLevel (block.getReadPointer (0), n);
    outputLevels[1] = (double) RmsLevel (block.getReadPointer (channels > 1 ? 1 : 0), n);
}
