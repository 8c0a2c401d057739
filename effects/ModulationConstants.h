#pragma once

/** The modulators' rate and phase arithmetic is written with these single-precision values of
    pi and 2 pi (not the exact ones); stored modulations and tempo locks rely on the phases
    they give. */
namespace ModulationConstants
{
constexpr double pi = (double) 3.14159f;
constexpr double cycle = (double) 6.28318f;
} // namespace ModulationConstants
