#pragma once

#include "dsp/Filter.h"

namespace Dsp
{
/** Runs filters one after the other on two channels, in place, in one pass over the samples:
    both channels side by side in SSE lanes and every section of every filter on each sample
    before the next, so that the sections' chains of dependent operations wait on each other
    no more than they must. The results are those of each filter's own process in turn: the
    same double operations in the same order, a filter's output rounded to float before the
    next filter takes it, denormals flushed.

    Returns false, having touched nothing, when a filter cannot be run so now (a glide runs,
    another state form, see Filter::getSteadySections), or on a build without SSE2: the caller
    then runs them one by one. The caller serialises it with the filters' other uses. */
bool ProcessInSeries (Filter* const* filters, int numFilters, int numSamples, float* left, float* right) noexcept;
} // namespace Dsp
