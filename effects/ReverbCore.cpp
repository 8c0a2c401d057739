/*
 * Turns a stereo signal into reverb in place: the two inputs are summed, run through a comb bank
 * and an all-pass chain per channel, and mixed with the dry signal. SetSampleRate lays the delay
 * lines out in one allocation, and the constructor calls it so that the lines are valid from the
 * start. ProcessStereo cuts a block into stretches; within one, the combs and then the all-passes
 * work at the same offset, which moves on only after the mix. There is no locking, so calls must
 * not overlap.
 */
#include "effects/ReverbCore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

namespace
{
// The classic tank's tunings at 44.1 kHz, and the right channel's offset.
const int combTunings[ReverbCore::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
const int allPassTunings[ReverbCore::numAllPasses] = { 556, 441, 341, 225 };
// Added to each right-channel tuning, so the first comb is 1116 samples on the left and 1139 on
// the right, and equal inputs still give differing tails.
constexpr int stereoSpread = 23;

// Adding and taking away a tenth rounds a value too small to matter to zero, so that the
// feedback never decays into denormals (and the results stay those of JUCE's reverb).
inline float Undenormalised (float x) noexcept
{
    // The two steps must stay separate: a fast-math build could cancel them and lose the rounding.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

// One comb step: the comb's output is its line's sample; the damped sum goes back in.
inline float CombStep (float output, float& last, float input, float damp, float feedback) noexcept
{
    // A one-pole low-pass in the feedback path: with damp 0.2, the new state is 80% line sample
    // and 20% previous state.
    last = Undenormalised ((output * (1.0f - damp)) + (last * damp));
    return Undenormalised (input + (last * feedback));
}

#if defined(__SSE2__)
inline __m128 Undenormalised (__m128 x) noexcept
{
    const __m128 tenth = _mm_set1_ps (0.1f);
    return _mm_sub_ps (_mm_add_ps (x, tenth), tenth);
}
#endif
} // namespace

ReverbCore::ReverbCore()
{
    // The targets come first, because the smoothers' reset in SetSampleRate jumps to them; the
    // core starts without a glide.
    SetParameters (juce::Reverb::Parameters());
    SetSampleRate (44100.0);
}

void ReverbCore::SetParameters (const juce::Reverb::Parameters& p) noexcept
{
    // Width splits the wet level between a channel's own tank and the opposite one. At wetLevel 1,
    // width 1 gives gains 3 and 0, width 0.5 gives 2.25 and 0.75, and width 0 gives 1.5 each,
    // which is a mono tail.
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    // Freezing shuts off the input and recirculates the combs undamped at feedback 1. Otherwise a
    // room size of 0 to 1 maps to feedback 0.7 to 0.98, below 1 so that the tail dies away. The
    // input gain switches at once, while the others glide.
    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void ReverbCore::SetSampleRate (double sampleRate)
{
    const juce::int64 intRate = juce::jmax (1, (int) sampleRate);
    // Scales a tuning to the rate, rounding down: 1116 becomes 1214 at 48 kHz. The 64-bit product
    // cannot overflow, and the minimum of 1 keeps a line's read and write positions apart.
    auto delayFor = [intRate] (int tuning) { return juce::jmax (1, (int) (intRate * tuning / 44100)); };

    // Each line holds its delay plus the spare room, starting on a 64-byte boundary.
    auto span = [] (int delay) { return (size_t) ((delay + room + 15) & ~15); };
    // The 16 extra floats are 64 bytes, enough to move the first line up to a boundary. Spans are
    // multiples of 16 floats, so the later lines stay aligned too: 1116 + 1024 rounds up to 2144.
    size_t total = 16;
    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
            total += span (delayFor (combTunings[j] + c * stereoSpread));
        for (int j = 0; j < numAllPasses; ++j)
            total += span (delayFor (allPassTunings[j] + c * stereoSpread));
    }
    memory.assign (total, 0.0f);

    // Taken after the assign, which may move the memory; the line pointers from an earlier call
    // are then invalid and are rebuilt below.
    auto address = reinterpret_cast<std::uintptr_t> (memory.data());
    float* next = memory.data() + ((64 - address % 64) % 64) / sizeof (float);
    shortestAllPass = std::numeric_limits<int>::max();
    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
        {
            combs[c][j] = { next, delayFor (combTunings[j] + c * stereoSpread) };
            next += span (combs[c][j].delay);
        }
        for (int j = 0; j < numAllPasses; ++j)
        {
            allPasses[c][j] = { next, delayFor (allPassTunings[j] + c * stereoSpread) };
            next += span (allPasses[c][j].delay);
            shortestAllPass = juce::jmin (shortestAllPass, allPasses[c][j].delay);
        }
    }
    offset = 0;
    std::memset (last, 0, sizeof (last));

    // Sets a 10 ms ramp and drops a glide in progress, leaving the value at its target.
    for (auto* s : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        s->reset (sampleRate, 0.01);
}

// Silences the tail but keeps the line layout, the parameters and running glides.
void ReverbCore::Reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    std::memset (last, 0, sizeof (last));
    offset = 0;
}

// Valid only when offset equals room: the samples still to be read then lie at room to room +
// delay. The ranges overlap when a delay exceeds room, hence memmove.
void ReverbCore::Slide() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto& line : combs[c])
            std::memmove (line.data, line.data + room, (size_t) line.delay * sizeof (float));
        for (auto& line : allPasses[c])
            std::memmove (line.data, line.data + room, (size_t) line.delay * sizeof (float));
    }
    offset = 0;
}

void ReverbCore::ProcessStereo (float* left, float* right, int n) noexcept
{
    // A stretch never reaches past the lines' room nor past the shortest all-pass; a multiple
    // of four keeps the side-by-side steps whole.
    const int longest = juce::jmin (stretch, shortestAllPass >= 8 ? shortestAllPass & ~3 : shortestAllPass);

    float input[stretch], outL[stretch], outR[stretch];
    for (int done = 0; done < n;)
    {
        // Must come before m is computed: with no room left m would be 0 and the loop would never
        // end.
        if (offset == room)
            Slide();
        // At 44.1 kHz the shortest all-pass is 225 samples, so a stretch is at most 224; a block
        // of 512 from offset 0 runs as 224, 224 and 64.
        const int m = juce::jmin (n - done, longest, room - offset);
        float* l = left + done;
        float* r = right + done;

        int i = 0;
#if defined(__SSE2__)
        for (const __m128 g = _mm_set1_ps (gain); i + 4 <= m; i += 4)
            _mm_storeu_ps (input + i, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (l + i), _mm_loadu_ps (r + i)), g));
#endif
        for (; i < m; ++i)
            input[i] = (l[i] + r[i]) * gain;

        // Both glides are stepped once per sample into arrays, because sixteen combs share each
        // value; asking the smoothers inside the comb loops would advance them too fast. One that
        // has arrived just repeats its target.
        const bool gliding = damping.isSmoothing() || feedback.isSmoothing();
        if (gliding)
            for (int t = 0; t < m; ++t)
            {
                dampingSteps[t] = damping.getNextValue();
                feedbackSteps[t] = feedback.getNextValue();
            }

        // The combs fill outL and outR, which the all-passes then rework in place. The dry samples
        // in l and r stay untouched until the mix.
        RunCombs (input, outL, outR, m, gliding);
        RunAllPasses (outL, outR, m);

        if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        {
            for (int t = 0; t < m; ++t)
            {
                const float dry = dryGain.getNextValue();
                const float wet1 = wetGain1.getNextValue();
                const float wet2 = wetGain2.getNextValue();
                l[t] = outL[t] * wet1 + outR[t] * wet2 + l[t] * dry;
                r[t] = outR[t] * wet1 + outL[t] * wet2 + r[t] * dry;
            }
        }
        else
        {
            const float dry = dryGain.getTargetValue();
            const float wet1 = wetGain1.getTargetValue();
            const float wet2 = wetGain2.getTargetValue();
            int t = 0;
#if defined(__SSE2__)
            // The sums are grouped as in the scalar loop, which finishes the last samples, so both
            // paths round alike.
            const __m128 d4 = _mm_set1_ps (dry), w1 = _mm_set1_ps (wet1), w2 = _mm_set1_ps (wet2);
            for (; t + 4 <= m; t += 4)
            {
                const __m128 a = _mm_loadu_ps (outL + t), b = _mm_loadu_ps (outR + t);
                const __m128 x = _mm_loadu_ps (l + t), y = _mm_loadu_ps (r + t);
                _mm_storeu_ps (l + t, _mm_add_ps (_mm_add_ps (_mm_mul_ps (a, w1), _mm_mul_ps (b, w2)), _mm_mul_ps (x, d4)));
                _mm_storeu_ps (r + t, _mm_add_ps (_mm_add_ps (_mm_mul_ps (b, w1), _mm_mul_ps (a, w2)), _mm_mul_ps (y, d4)));
            }
#endif
            for (; t < m; ++t)
            {
                l[t] = outL[t] * wet1 + outR[t] * wet2 + l[t] * dry;
                r[t] = outR[t] * wet1 + outL[t] * wet2 + r[t] * dry;
            }
        }

        offset += m;
        done += m;
    }
}

void ReverbCore::RunCombs (const float* input, float* outL, float* outR, int n, bool gliding) noexcept
{
    const float* reads[2][numCombs];
    float* writes[2][numCombs];
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < numCombs; ++j)
        {
            reads[c][j] = combs[c][j].Read (offset);
            writes[c][j] = combs[c][j].Write (offset);
        }

    int t = 0;
#if defined(__SSE2__)
    // Four combs of a channel in the lanes, four samples at a time: the four lines' samples are
    // loaded as they lie and turned so that each step has one sample of each comb; the outputs
    // need no turning, as each comb's samples add onto the sum in the combs' order.
    if (n >= 4)
    {
        // Groups 0 and 1 are the left channel's combs 0-3 and 4-7, groups 2 and 3 the right's;
        // group 3 starts at last[1][4].
        __m128 state[4];
        for (int g = 0; g < 4; ++g)
            state[g] = _mm_loadu_ps (&last[g / 2][(g % 2) * 4]);

        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps (1.0f);
        __m128 damp[4], undamped[4], back[4];
        auto setSteps = [&] (int at) {
            for (int s = 0; s < 4; ++s)
            {
                const float d = gliding ? dampingSteps[at + s] : damping.getTargetValue();
                const float f = gliding ? feedbackSteps[at + s] : feedback.getTargetValue();
                damp[s] = _mm_set1_ps (d);
                undamped[s] = _mm_sub_ps (one, damp[s]);
                back[s] = _mm_set1_ps (f);
            }
        };
        // Without a glide this one call serves the whole stretch.
        setSteps (0);

        for (; t + 4 <= n; t += 4)
        {
            if (gliding)
                setSteps (t);

            const __m128 in4 = _mm_loadu_ps (input + t);
            // Spreads each of the four input samples over a full vector, since the combs of a
            // group share the same input.
            const __m128 in[4] = { _mm_shuffle_ps (in4, in4, 0x00), _mm_shuffle_ps (in4, in4, 0x55),
                                   _mm_shuffle_ps (in4, in4, 0xaa), _mm_shuffle_ps (in4, in4, 0xff) };

            for (int c = 0; c < 2; ++c)
            {
                __m128 sum = zero;
                for (int h = 0; h < 2; ++h)
                {
                    const int g = c * 2 + h;
                    const float* const* rd = &reads[c][h * 4];
                    float* const* wr = &writes[c][h * 4];

                    __m128 a0 = _mm_loadu_ps (rd[0] + t), a1 = _mm_loadu_ps (rd[1] + t);
                    __m128 a2 = _mm_loadu_ps (rd[2] + t), a3 = _mm_loadu_ps (rd[3] + t);
                    // Summed before the transpose and one comb after another, as float addition in
                    // another order could round differently.
                    sum = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (sum, a0), a1), a2), a3);

                    _MM_TRANSPOSE4_PS (a0, a1, a2, a3);
                    __m128 x[4] = { a0, a1, a2, a3 };
                    // These steps cannot run side by side: each needs the damped state left by the
                    // one before. x[s] enters as the line samples of step s and leaves as the
                    // values to write back.
                    for (int s = 0; s < 4; ++s)
                    {
                        state[g] = Undenormalised (_mm_add_ps (_mm_mul_ps (x[s], undamped[s]), _mm_mul_ps (state[g], damp[s])));
                        x[s] = Undenormalised (_mm_add_ps (in[s], _mm_mul_ps (state[g], back[s])));
                    }
                    // Turns the results back, so that x[j] holds four consecutive samples for comb
                    // j's line.
                    _MM_TRANSPOSE4_PS (x[0], x[1], x[2], x[3]);
                    for (int j = 0; j < 4; ++j)
                        _mm_storeu_ps (wr[j] + t, x[j]);
                }
                _mm_storeu_ps ((c == 0 ? outL : outR) + t, sum);
            }
        }

        // Stored before the scalar loop, which continues from last, as does the next stretch.
        for (int g = 0; g < 4; ++g)
            _mm_storeu_ps (&last[g / 2][(g % 2) * 4], state[g]);
    }
#endif

    // Handles the samples left over from the groups of four, or the whole stretch without SSE2.
    for (; t < n; ++t)
    {
        const float d = gliding ? dampingSteps[t] : damping.getTargetValue();
        const float f = gliding ? feedbackSteps[t] : feedback.getTargetValue();
        for (int c = 0; c < 2; ++c)
        {
            float sum = 0.0f;
            for (int j = 0; j < numCombs; ++j)
            {
                const float output = reads[c][j][t];
                writes[c][j][t] = CombStep (output, last[c][j], input[t], d, f);
                sum += output;
            }
            (c == 0 ? outL : outR)[t] = sum;
        }
    }
}

void ReverbCore::RunAllPasses (float* outL, float* outR, int n) noexcept
{
    // A stretch is no longer than any all-pass's delay, so each runs over it in one pass.
    for (int c = 0; c < 2; ++c)
    {
        // The four lines run in series: x carries one line's output into the next.
        float* x = c == 0 ? outL : outR;
        for (const auto& line : allPasses[c])
        {
            const float* rd = line.Read (offset);
            float* wr = line.Write (offset);
            int t = 0;
#if defined(__SSE2__)
            const __m128 half = _mm_set1_ps (0.5f);
            for (; t + 4 <= n; t += 4)
            {
                const __m128 held = _mm_loadu_ps (rd + t);
                const __m128 in = _mm_loadu_ps (x + t);
                _mm_storeu_ps (wr + t, Undenormalised (_mm_add_ps (in, _mm_mul_ps (held, half))));
                _mm_storeu_ps (x + t, _mm_sub_ps (held, in));
            }
#endif
            for (; t < n; ++t)
            {
                // With held 0.8 and input 0.1, the line stores 0.5 and passes on 0.7. The store
                // comes first because it needs the input that x[t] is about to lose.
                const float held = rd[t];
                wr[t] = Undenormalised (x[t] + (held * 0.5f));
                x[t] = held - x[t];
            }
        }
    }
}
