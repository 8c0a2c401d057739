/*
 * Runs a chain of stereo filters as one long cascade, left and right sharing a register of two
 * doubles. It first collects the sections of every filter, then loads coefficients and memories
 * into a local array, runs the samples, and finally writes the memories back. Whatever rules out
 * the joint pass is found while collecting, before a sample or state has changed. Without SSE2 the
 * function just reports whether there was nothing to do.
 */
#include "dsp/FilterSeries.h"

#include "dsp/Biquad.h"
#include "dsp/DirectFormI.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Dsp
{
#if defined(__SSE2__)
namespace
{
// A section with its coefficients in both lanes and its two channels' memories side by side.
struct PairedSection
{
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;
    bool lastOfFilter;
};

constexpr int mostPairedSections = 32;
} // namespace

bool ProcessInSeries (Filter* const* filters, int numFilters, int numSamples, float* left, float* right) noexcept
{
    // An empty block counts as done even with null buffers; a null buffer with samples to run is
    // refused.
    if (numSamples <= 0 || left == nullptr || right == nullptr)
        return numSamples <= 0;

    PairedSection sections[mostPairedSections];
    SteadySections steady[8];
    if (numFilters > 8)
        return false;

    int count = 0;
    for (int f = 0; f < numFilters; ++f)
    {
        // The limit is tested before the sections are added: after 30, a filter with 2 more just
        // fits and one with 3 is refused.
        if (filters[f] == nullptr || ! filters[f]->getSteadySections (steady[f]) || count + steady[f].numStages > mostPairedSections)
            return false;
        count += steady[f].numStages;
    }

    // From here count is the write position. The write-back at the end walks the filters and
    // sections in this same order.
    count = 0;
    for (int f = 0; f < numFilters; ++f)
        for (int s = 0; s < steady[f].numStages; ++s)
        {
            const Biquad& b = steady[f].stages[s];
            const auto& l = steady[f].states[0][s].memory();
            const auto& r = steady[f].states[1][s].memory();
            sections[count++] = { _mm_set1_pd (b.b0), _mm_set1_pd (b.b1), _mm_set1_pd (b.b2), _mm_set1_pd (b.a1), _mm_set1_pd (b.a2),
                                  _mm_setr_pd (l.x1, r.x1), _mm_setr_pd (l.x2, r.x2), _mm_setr_pd (l.y1, r.y1), _mm_setr_pd (l.y2, r.y2),
                                  s == steady[f].numStages - 1 };
        }

    const juce::ScopedNoDenormals noDenormals;
    for (int i = 0; i < numSamples; ++i)
    {
        __m128d x = _mm_cvtps_pd (_mm_setr_ps (left[i], right[i], 0.0f, 0.0f));
        for (int k = 0; k < count; ++k)
        {
            PairedSection& s = sections[k];
            const __m128d out = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (s.b0, x), _mm_mul_pd (s.b1, s.x1)),
                                                                    _mm_mul_pd (s.b2, s.x2)),
                                                         _mm_mul_pd (s.a1, s.y1)),
                                              _mm_mul_pd (s.a2, s.y2));
            // The older memory takes over the newer value before that is overwritten.
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            // The feedback memory keeps the unrounded double; only the value handed on is rounded
            // to float.
            s.y1 = out;
            // Each filter hands on its output as float, as its own pass writes it.
            x = s.lastOfFilter ? _mm_cvtps_pd (_mm_cvtpd_ps (out)) : out;
        }
        const __m128 y = _mm_cvtpd_ps (x);
        _mm_store_ss (left + i, y);
        // The shuffle copies lane 1, the right channel, into lane 0, the one that is stored.
        _mm_store_ss (right + i, _mm_shuffle_ps (y, y, 0x55));
    }

    count = 0;
    for (int f = 0; f < numFilters; ++f)
        for (int s = 0; s < steady[f].numStages; ++s)
        {
            const PairedSection& from = sections[count++];
            for (int c = 0; c < 2; ++c)
            {
                auto& m = steady[f].states[c][s].memory();
                double lanes[4][2];
                _mm_storeu_pd (lanes[0], from.x1);
                _mm_storeu_pd (lanes[1], from.x2);
                _mm_storeu_pd (lanes[2], from.y1);
                _mm_storeu_pd (lanes[3], from.y2);
                // Lane c of each vector belongs to channel c, in the order x1, x2, y1, y2.
                m = { lanes[0][c], lanes[1][c], lanes[2][c], lanes[3][c] };
            }
        }
    return true;
}
#else
bool ProcessInSeries (Filter* const*, int, int numSamples, float*, float*) noexcept
{
    return numSamples <= 0;
}
#endif
} // namespace Dsp
