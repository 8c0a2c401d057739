/*
 * Renders a block in pieces no longer than the prepared buffers. For each piece GenerateRaw steps
 * the phase and notes where the wave jumps or bends, ApplyBleps adds table corrections there, and
 * GeneratePiece then records history and works out the channel gains. Render mixes the result into
 * a buffer, while RenderLastValue runs the same path but evaluates few samples and returns one
 * value. Phase, edge samples, unfinished corrections and last gains carry over from piece to
 * piece, so the order of these steps matters. Advance moves the phase without any of this.
 */
#include "effects/WaveGenerator.h"

#include "app/NumericHelpers.h"
#include "effects/EffectGain.h"
#include "effects/MinBlepTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Phase wrapping and the search for crossings use this full-precision turn. The shapes divide by
// the slightly smaller constants below, so a saw restarts about 0.000005 radians before the phase
// itself wraps.
constexpr double twoPi = 2.0 * pi;

// The shapes are written with these single-precision constants; stored modulations rely on
// the exact waves they give.
constexpr double shapePi = (double) 3.14159f;
constexpr double shapeTwoPi = (double) 6.28318f;

namespace StateIds
{
// These names are the stored format: changing one makes LoadState miss the value in trees saved
// earlier.
const juce::Identifier waveType ("waveType");
const juce::Identifier pitchCenterOffset ("pitchCenterOffset");
const juce::Identifier volume ("volume");
const juce::Identifier pan ("pan");
const juce::Identifier skew ("skew");
const juce::Identifier aaMode ("AAMode");
const juce::Identifier phaseAngleTarget ("phaseAngleTarget");
} // namespace StateIds

double Fraction (double x) noexcept
{
    // The cast truncates towards zero, so a negative x gives a negative fraction (-1.25 gives
    // -0.25). The saws depend on being handed a phase that is not negative.
    return x - (double) (juce::int64) x;
}

// PositiveModulo's result, without its fmod for a phase that is at most one turn past the
// range (the usual case: one step of the accumulator). Subtracting one turn from a value in
// [2 pi, 4 pi) is exact, as fmod is.
inline double WrapPhase (double x) noexcept
{
    if (x >= 0.0 && x < twoPi)
        return x;
    if (x >= twoPi && x < 2.0 * twoPi)
        return x - twoPi;
    // Reached by negative phases and by steps of more than a turn past the range.
    return PositiveModulo (x, twoPi);
}

// sin (x) for x in [0, 2 pi], folded onto [-pi/2, pi/2] and summed to the x^17 term: its error
// (below 1e-13) stays far under a float's step, so the rendered sample differs from std::sin's
// only where the double lies within that distance of a float rounding point (by one step).
inline double OscillatorSine (double x) noexcept
{
    double y = pi - x; // sin (x) = sin (pi - x), y in [-pi, pi]
    // Folds the outer quarters back. For x = 7pi/4, y starts as -3pi/4 and becomes -pi/4, whose
    // sine is the same -0.707; the series is only accurate enough on this shorter range.
    if (y > 0.5 * pi)
        y = pi - y;
    else if (y < -0.5 * pi)
        y = -pi - y;

    const double y2 = y * y;
    double p = 1.0 / 355687428096000.0;   // 1/17!
    p = p * y2 - 1.0 / 1307674368000.0;
    p = p * y2 + 1.0 / 6227020800.0;
    p = p * y2 - 1.0 / 39916800.0;
    p = p * y2 + 1.0 / 362880.0;
    p = p * y2 - 1.0 / 5040.0;
    p = p * y2 + 1.0 / 120.0;
    p = p * y2 - 1.0 / 6.0;
    p = p * y2 + 1.0;
    return y * p;
}

// Linear interpolation between entries k and k + 1. The last entry blends towards 0, so a
// correction fades out instead of reading past the table. The caller keeps k below the table size.
float TableValue (const float* table, int k, double f) noexcept
{
    const float a = table[k];
    const float b = k + 1 < MinBlepTables::size ? table[k + 1] : 0.0f;
    return (float) (a + (b - a) * f);
}
} // namespace

WaveGenerator::WaveGenerator()
{
    for (auto& h : history)
        h.store (0.0f, std::memory_order_relaxed);

    // Default sizes let a generator render before Prepare is called; longer blocks are then simply
    // cut into more pieces.
    renderBuffer.assign ((size_t) defaultBlockSize, 0.0f);
    renderPhases.assign ((size_t) defaultBlockSize, 0.0);
    pendingPositions.assign ((size_t) defaultBlockSize + 8, 0.0);
    corrections.assign ((size_t) (defaultBlockSize + MinBlepTables::size + 8), {});
}

void WaveGenerator::Prepare (double rate, int maximumBlockSize)
{
    // At least one sample: Render and RenderLastValue step their loops by this size and would
    // never finish with 0.
    const size_t block = (size_t) std::max (1, maximumBlockSize);
    renderBuffer.assign (block, 0.0f);
    renderPhases.assign (block, 0.0);
    pendingPositions.assign (block + 8, 0.0);
    corrections.assign (block + (size_t) MinBlepTables::size + 8, {});
    // Queued crossings and corrections are dropped, but phase, gains and phase offset carry on
    // from where they were.
    numPending = 0;
    numCorrections = 0;
    SetSampleRate (rate);
}

void WaveGenerator::SetSampleRate (double rate)
{
    sampleRate = rate;
    BuildMinBlepTables();
}

void WaveGenerator::BuildMinBlepTables()
{
    MinBlepTables::BuildOnce();
}

bool WaveGenerator::HasMinBlepTables() noexcept
{
    return MinBlepTables::Get() != nullptr;
}

// With the increment at 0, Render and Advance return at once until the owner sets a new one. The
// phase offset, the edge samples and the queued corrections are not touched here.
void WaveGenerator::ResetVoice() noexcept
{
    phase = 0.0;
    phaseIncrement = 0.0;
    incrementScale = 1.0;
    incrementScaleTarget = 1.0;
    lastGainFirst = lastGainSecond = 0.0;
}

void WaveGenerator::SetPhase (double radians) noexcept
{
    phase = PositiveModulo (radians, twoPi);
}

//==============================================================================
double WaveGenerator::Warp (double x) const noexcept
{
    // The shift is largest, 2s, at phase 0 and vanishes at pi: with s = 0.5, phase 0 moves to 1
    // while pi stays put. A single wrap is enough for a phase within one turn as long as s stays
    // within -pi..pi.
    const double s = skew.load (std::memory_order_relaxed);
    if (s == 0.0)
        return x;

    x += s * (1.0 + std::cos (x));
    if (x < 0.0)
        x += twoPi;
    else if (x > twoPi)
        x -= twoPi;
    return x;
}

double WaveGenerator::SkewPhase (double x) const noexcept
{
    // Warp returns early without skew and then does not wrap, so the wrap here is what brings an
    // unskewed phase into range. It corrects by one turn at most.
    x = Warp (x);
    if (x < 0.0)
        x += twoPi;
    else if (x > twoPi)
        x -= twoPi;
    return x;
}

double WaveGenerator::WaveValue (double x) noexcept
{
    return ShapeValue (waveType.load (std::memory_order_relaxed), Warp (x));
}

// Expects a phase already warped and within one turn. The falling saw runs from 1 to -1, the
// rising saw the other way, and the square is 1 in the first half and -1 in the second. Any other
// type gives silence.
double WaveGenerator::ShapeValue (int type, double x) noexcept
{
    switch (type)
    {
        case sine:       return std::sin (x);
        case fallingSaw: return -(Fraction (x / shapeTwoPi) - 0.5) * 2.0;
        case risingSaw:  return (Fraction (x / shapeTwoPi) - 0.5) * 2.0;
        case triangle:
        {
            // Period pi: two triangles per cycle.
            const float q = (float) x / 3.14159f;
            const float f = q - (float) (juce::int64) q;
            return f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f;
        }
        case square:     return ((juce::int64) (x / shapePi)) % 2 == 0 ? 1.0 : -1.0;
        case randomWalk: return NextRandom();
        default:         break;
    }

    return 0.0;
}

double WaveGenerator::NextRandom() noexcept
{
    // The largest step follows the phase increment, so slower settings wander more slowly. With an
    // increment of 0.01 the limit is 0.1, and about nine draws in ten are clamped to exactly that
    // distance.
    const double limit = 10.0 * std::abs (phaseIncrement.load (std::memory_order_relaxed));
    const double step = juce::jlimit (-limit, limit, (random.nextDouble() - 0.5) * 2.0);
    randomValue = juce::jlimit (-1.0, 1.0, randomValue + step);
    return randomValue;
}

//==============================================================================
int WaveGenerator::Render (juce::AudioBuffer<float>& destination, int numSamples) noexcept
{
    const int n = std::min (numSamples, destination.getNumSamples());
    if (n <= 0 || destination.getNumChannels() == 0 || phaseIncrement.load() == 0.0)
        return 0;

    // The last gains are tested too, so that after the volume drops to 0 one more piece is
    // rendered to ramp the sound down instead of cutting it off.
    if (volume.load() == 0.0 && lastGainFirst == 0.0 && lastGainSecond == 0.0)
        return 0;

    const int capacity = (int) renderBuffer.size();
    for (int start = 0; start < n; start += capacity)
        RenderPiece (destination, start, std::min (capacity, n - start));

    return 0;
}

float WaveGenerator::RenderLastValue (int numSamples) noexcept
{
    const int n = numSamples;
    if (n <= 0 || phaseIncrement.load() == 0.0)
        return 0.0f;

    if (volume.load() == 0.0 && lastGainFirst == 0.0 && lastGainSecond == 0.0)
        return 0.0f;

    const int capacity = (int) renderBuffer.size();
    int start = 0;
    // Strictly less, so the final piece has between 1 and capacity samples: 2048 samples at a
    // capacity of 1024 run one piece here and leave 1024 for the last.
    for (; start + capacity < n; start += capacity)
        GeneratePiece (capacity, true);

    // The last piece's last sample, as the buffer's gain ramp or constant gain leaves it.
    const int length = n - start;
    const auto gains = GeneratePiece (length, true);
    const float v = renderBuffer[(size_t) length - 1];
    if (gains.firstFrom == gains.firstTo)
        return gains.firstTo == 0.0f ? 0.0f : (gains.firstTo == 1.0f ? v : v * gains.firstTo);

    // Repeats the buffer's ramp by repeated addition, to round the same way. The last sample sits
    // one step short of the target: 0 to 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
    const float step = (gains.firstTo - gains.firstFrom) / (float) length;
    float g = gains.firstFrom;
    for (int i = 1; i < length; ++i)
        g += step;
    // Adding to 0 turns a negative zero into a positive one, as mixing into a cleared buffer does.
    return 0.0f + g * v;
}

void WaveGenerator::RenderPiece (juce::AudioBuffer<float>& destination, int start, int n) noexcept
{
    const auto gains = GeneratePiece (n, false);

    // Both channels take the same samples and differ only in their gain ramps, which run from the
    // previous piece's gains to the new ones.
    destination.addFromWithRamp (0, start, renderBuffer.data(), n, gains.firstFrom, gains.firstTo);
    if (destination.getNumChannels() > 1)
        destination.addFromWithRamp (1, start, renderBuffer.data(), n, gains.secondFrom, gains.secondTo);
}

WaveGenerator::PieceGains WaveGenerator::GeneratePiece (int n, bool onlyWhereRead) noexcept
{
    // Deferred values must be filled in before ApplyBleps, which measures step heights from them
    // and then adds to the same buffer.
    if (GenerateRaw (n, onlyWhereRead))
        EvaluateWhereRead (n);

    if (aaMode.load (std::memory_order_relaxed) == 0)
    {
        // 128 x frequency / rate: short corrections for high notes, full-length ones for low.
        correctionRate = juce::jlimit (0.125, 0.5, lastIncrement / twoPi * 128.0);
        ApplyBleps (n);
    }
    else
    {
        // Crossings only matter while corrections are on; keep the edge state current.
        numPending = 0;
        numCorrections = 0;
        // A one-sample piece takes its slope from the sample before it, so previousSample may only
        // be replaced after this.
        previousSlope = n >= 2 ? renderBuffer[(size_t) n - 1] - renderBuffer[(size_t) n - 2]
                               : renderBuffer[0] - previousSample;
        previousSample = renderBuffer[(size_t) n - 1];
    }

    // Counting restarts with every piece: 64 samples record points 0, 20, 40 and 60, and even a
    // 10-sample piece records one.
    for (int i = 0; i < n; i += historyStep)
        PushHistory (renderBuffer[(size_t) i]);

    // The centre, 0.5, gives b = 1 and -3 dB on both channels. At 0 the first channel gets -24 dB
    // and the second 0 dB; at 1 they swap.
    const double b = 2.0 * pan.load (std::memory_order_relaxed);
    const double v = volume.load (std::memory_order_relaxed);
    const double gainFirst = EffectDecibelsToGain (-3.0 * std::pow (2.0 - b, 3.0)) * v;
    const double gainSecond = EffectDecibelsToGain (-3.0 * std::pow (b, 3.0)) * v;
    const double sign = invertSecond.load (std::memory_order_relaxed) ? -1.0 : 1.0;

    // The remembered second gain carries no sign, so toggling the inversion acts at once on the
    // whole ramp instead of gliding through zero.
    const PieceGains gains { (float) lastGainFirst, (float) gainFirst, (float) (sign * lastGainSecond), (float) (sign * gainSecond) };
    lastGainFirst = gainFirst;
    lastGainSecond = gainSecond;
    return gains;
}

// Fills in only the samples that will be read; the others keep stale content. Evaluating an index
// twice is harmless, because each value is computed afresh from its stored phase.
void WaveGenerator::EvaluateWhereRead (int n) noexcept
{
    auto evaluate = [this, n] (int i) {
        if (i >= 0 && i < n)
        {
            const double x = renderPhases[(size_t) i];
            renderBuffer[(size_t) i] = (float) (renderType == sine ? OscillatorSine (x) : ShapeValue (renderType, x));
        }
    };

    // The history's points, the block's edge and, around every crossing, the samples its
    // step height and slopes are measured from.
    for (int i = 0; i < n; i += historyStep)
        evaluate (i);
    evaluate (n - 2);
    evaluate (n - 1);
    for (int p = 0; p < numPending; ++p)
    {
        const double b = pendingPositions[(size_t) p];
        if (b >= n)
            continue;
        const int c = (int) std::max (b, 0.0);
        // Covers what ApplyBleps reads around a crossing: two samples before it for the incoming
        // slope, the one at it for the step, and one after it for the outgoing slope.
        for (int i = c - 2; i <= c + 1; ++i)
            evaluate (i);
    }
}

bool WaveGenerator::GenerateRaw (int n, bool onlyWhereRead) noexcept
{
    const double increment = phaseIncrement.load (std::memory_order_relaxed);
    if (increment == 0.0 || n <= 0)
        return false;

    // Spread evenly, so the scale arrives at its target on the piece's last sample.
    const double scaleStep = (incrementScaleTarget.load (std::memory_order_relaxed) - incrementScale) / n;

    // Each block covers a hundredth of the way to the phase-offset target.
    double angleStep = 0.0;
    const double angleTarget = phaseAngleTarget.load (std::memory_order_relaxed);
    if (angleTarget != phaseAngle)
    {
        // The offset nears its target without quite landing: a distance of 1 shrinks to 0.99, then
        // 0.9801. The step is also added to the phase increment, and phaseAngle tracks how much
        // has been applied so far.
        angleStep = (float) ((angleTarget - phaseAngle) / (n * 100.0));
        phaseAngle += n * angleStep;
    }

    // Read once per piece and kept in renderType, so that a change from another thread cannot give
    // EvaluateWhereRead a different shape from the one whose crossings were sought.
    const int type = waveType.load (std::memory_order_relaxed);
    renderType = type;
    // The random walk steps on every sample it draws, so all of it is drawn.
    const bool deferValues = onlyWhereRead && type != randomWalk;
    // The saws break only where the turn wraps; triangle and square also do so at pi. Sine and
    // random walk need no search.
    const bool endSteps = type >= fallingSaw && type <= square;
    const bool halfSteps = type == triangle || type == square;
    const int pendingCapacity = (int) pendingPositions.size();

    // Without skew both warps leave a wrapped phase as it is.
    const bool skewed = skew.load (std::memory_order_relaxed) != 0.0;
    const bool findSteps = endSteps || halfSteps;

    // The running state in locals: stores into the buffers could otherwise alias it, and every
    // sample would wait on reloading what the last one wrote.
    double scale = incrementScale, step = lastIncrement, x = phase;
    double warped = skewedPhase, previous = previousSkewedPhase;
    int pending = numPending;

    for (int i = 0; i < n; ++i)
    {
        scale += scaleStep;
        step = scale * increment + angleStep;
        x = WrapPhase (x + step);

        // The wave is drawn from the phase warped twice (once here, once in the shape's own
        // warp), so its steps are looked for on that same phase.
        warped = skewed ? SkewPhase (SkewPhase (x)) : x;

        if (findSteps)
        {
            // Which half of the turn each sample lies in. Going from 1 to 0 means the phase
            // wrapped; from 0 to 1 means it passed pi. The previous phase survives between pieces,
            // so a crossing on the first sample is found as well.
            const int a = (int) (previous / pi);
            const int c = (int) (warped / pi);

            double fraction = -1.0;
            if (endSteps && c == 0 && a == 1)
            {
                const double before = (twoPi - previous) / twoPi;
                // How far between the two samples the wrap lies: 0.1 radians before it and 0.3
                // after it give 0.25.
                fraction = before / (warped / twoPi + before);
            }
            else if (halfSteps && c == 1 && a == 0)
            {
                fraction = (pi - previous) / ((warped - pi) + (pi - previous));
            }

            // Stored as i plus the fraction, although the crossing lies between i - 1 and i, so
            // the whole part names the first sample after it. ApplyBleps makes up for this with
            // its + 1. Crossings beyond the queue's capacity are dropped.
            if (fraction >= 0.0 && pending < pendingCapacity)
                pendingPositions[(size_t) pending++] = std::fmod (i + fraction, (double) n);
        }

        previous = warped;
        if (deferValues)
            renderPhases[(size_t) i] = warped;
        else
            renderBuffer[(size_t) i] = (float) (type == sine ? OscillatorSine (warped) : ShapeValue (type, warped));
    }

    incrementScale = scale;
    lastIncrement = step;
    phase = x;
    skewedPhase = warped;
    previousSkewedPhase = previous;
    numPending = pending;

    return deferValues;
}

void WaveGenerator::ApplyBleps (int n) noexcept
{
    float* v = renderBuffer.data();
    const MinBlepTables* tables = MinBlepTables::Get();
    const int tableLength = tables != nullptr ? MinBlepTables::size : 0;   // no tables: no correction
    const bool corners = cornerMode.load (std::memory_order_relaxed);
    // Table entries advanced per output sample. Each correction stores its own copy, so one that
    // spans pieces keeps its speed when the pitch changes.
    const double rate = (float) (MinBlepTables::oversampling * correctionRate);

    // The uncorrected edge of the previous block, so that a crossing on the first samples is
    // measured as it would be inside a block.
    const float blockPrevious = previousSample;
    const float blockSlope = previousSlope;
    int carried = 0;

    for (int p = 0; p < numPending; ++p)
    {
        const double b = pendingPositions[(size_t) p];
        if (b >= n)
        {
            pendingPositions[(size_t) carried++] = b - n;
            continue;
        }

        const int c = (int) std::max (b, 0.0);
        const float before = c > 0 ? v[c - 1] : blockPrevious;
        double stepHeight = 0.0, slopeAmount = 0.0;

        if (! corners)
        {
            // Height of the jump, old value minus new: a square going from -1 to 1 gives -2.
            stepHeight = before - v[c];
        }
        else
        {
            const float slopeBefore = c >= 2 ? v[c - 1] - v[c - 2]
                                    : c == 1 ? v[0] - blockPrevious
                                             : blockSlope;
            // At the piece's last sample the next one is not known yet, so the slope is taken to
            // mirror the incoming one, as at a triangle's corner.
            const float slopeAfter = c + 1 < n ? v[c + 1] - v[c] : -slopeBefore;
            // The bend as a fraction of a turn: slopes of 0.02 and -0.02 give about 0.0064, well
            // above the 0.001 below which it is ignored.
            slopeAmount = (std::atan (slopeBefore) - std::atan (slopeAfter)) / twoPi;
        }

        if (std::abs (stepHeight) < 0.001 && std::abs (slopeAmount) < 0.001)
            continue;

        if (std::abs (stepHeight) < 0.001)
            stepHeight = 0.0;
        if (std::abs (slopeAmount) < 0.001)
            slopeAmount = 0.0;

        // The position is the negated crossing, and it counts up as pieces pass. When the pool is
        // full the correction is skipped.
        if (numCorrections < (int) corrections.size())
            corrections[(size_t) numCorrections++] = { -std::max (b, 0.0), rate, stepHeight, slopeAmount };
    }

    numPending = carried;
    // Must come before the loop below, which adds corrections to the same samples; the next piece
    // needs the uncorrected edge.
    previousSlope = n >= 2 ? v[n - 1] - v[n - 2] : v[0] - blockPrevious;
    previousSample = v[n - 1];

    // Runs backwards because a finished entry is replaced by the last one, which has then already
    // been handled in this pass.
    for (int i = numCorrections; --i >= 0;)
    {
        auto& corr = corrections[(size_t) i];

        if (tableLength > 0)
        {
            // For a crossing stored at 10.25 this gives sample 10, which lies 0.75 samples after
            // the jump; the table is read from 0.75 times the rate.
            const int first = std::max (0, (int) std::ceil (-corr.position - 1.0));
            for (int m = first; m < n; ++m)
            {
                const double t = (m + corr.position + 1.0) * corr.rate;
                if (t >= tableLength)
                    break;
                if (t < 0.0)
                    continue;

                const int k = (int) t;
                const double f = t - k;
                if (corr.stepHeight != 0.0)
                    v[m] += (float) (TableValue (tables->step, k, f) * corr.stepHeight);
                if (corr.slopeAmount != 0.0)
                    v[m] += (float) (TableValue (tables->ramp, k, f) * -corr.slopeAmount);
            }
        }

        // Makes the position relative to the next piece, so a long correction continues there.
        // Without tables the length is 0 and the entry is removed straight away.
        corr.position += n;
        if (corr.position * corr.rate >= tableLength)
            corr = corrections[(size_t) --numCorrections];
    }
}

//==============================================================================
void WaveGenerator::Advance (int numSamples) noexcept
{
    // Works on a local copy of the increment. The increment scale is neither applied nor moved
    // here, unlike in GenerateRaw.
    double increment = phaseIncrement.load (std::memory_order_relaxed);
    if (numSamples <= 0 || increment == 0.0)
        return;

    const double angleTarget = phaseAngleTarget.load (std::memory_order_relaxed);
    if (angleTarget != phaseAngle)
    {
        const double angleStep = (float) ((angleTarget - phaseAngle) / (numSamples * 100.0));
        increment += angleStep;
        phaseAngle += numSamples * angleStep;
    }

    // Skews once here and once inside WaveValue, matching the double warp of rendered samples.
    // Only whole steps count, so 64 samples add 3 points, and the random walk moves once per point
    // rather than once per sample.
    for (int j = 0; j < numSamples / historyStep; ++j)
        PushHistory ((float) WaveValue (SkewPhase (PositiveModulo (j * historyStep * increment + phase, twoPi))));

    phase = PositiveModulo (numSamples * increment + phase, twoPi);
}

// Expects a single writing thread. The value is stored before the index is released, so a reader
// that acquires the new index also sees the value behind it.
void WaveGenerator::PushHistory (float value) noexcept
{
    const int index = historyWrite.load (std::memory_order_relaxed);
    history[index].store (value, std::memory_order_relaxed);
    historyWrite.store ((index + 1) % historyLimit, std::memory_order_release);
}

std::vector<float> WaveGenerator::GetHistory() const
{
    std::vector<float> out ((size_t) historyLimit);
    // The write index is also the oldest entry, since it is the next to be overwritten. A push
    // during the copy can mix a newer point in. The returned vector allocates, so this does not
    // belong on the audio thread.
    const int oldest = historyWrite.load (std::memory_order_acquire);
    for (int i = 0; i < historyLimit; ++i)
        out[(size_t) i] = history[(oldest + i) % historyLimit].load (std::memory_order_relaxed);
    return out;
}

//==============================================================================
void WaveGenerator::SaveState (juce::ValueTree& tree) const
{
    // Fields are read one by one, so a change made meanwhile may be only partly captured. The null
    // undo manager keeps these writes out of any undo history.
    tree.setProperty (StateIds::waveType, waveType.load(), nullptr);
    tree.setProperty (StateIds::pitchCenterOffset, pitchCenterOffset.load(), nullptr);
    tree.setProperty (StateIds::volume, volume.load(), nullptr);
    tree.setProperty (StateIds::pan, pan.load(), nullptr);
    tree.setProperty (StateIds::skew, skew.load(), nullptr);
    tree.setProperty (StateIds::aaMode, aaMode.load(), nullptr);
    tree.setProperty (StateIds::phaseAngleTarget, phaseAngleTarget.load(), nullptr);
}

void WaveGenerator::LoadState (const juce::ValueTree& tree)
{
    // Volume, pan, skew and phase target keep their current values when missing from the tree. The
    // applied phase offset is not stored, so after loading the phase glides to the new target
    // instead of jumping.
    waveType = (int) tree.getProperty (StateIds::waveType, (int) sine);
    pitchCenterOffset = (double) tree.getProperty (StateIds::pitchCenterOffset, 1.0);
    volume = (double) tree.getProperty (StateIds::volume, volume.load());
    pan = (double) tree.getProperty (StateIds::pan, pan.load());
    skew = (double) tree.getProperty (StateIds::skew, skew.load());
    phaseAngleTarget = (double) tree.getProperty (StateIds::phaseAngleTarget, phaseAngleTarget.load());
    // "AAMode" stays the owner's choice.
}
