#pragma once

/** The two correction tables every oscillator shares: the residual of a band-limited unit step
    (falling from about 1 to 0) and of a band-limited unit ramp (ending at 1/size), built once
    per process from a minimum-phase windowed sinc. */
struct MinBlepTables
{
    static constexpr int zeroCrossings = 8;
    static constexpr float oversampling = 8.0f;
    static constexpr int size = (int) ((float) (2 * zeroCrossings) * oversampling + 1.0f);   // 129

    float step[size];
    float ramp[size];

    /** Builds the tables the first time any thread asks; later and concurrent calls wait for
        that build and then return. Costs a few 129-point plain DFTs. */
    static void BuildOnce();

    /** The tables, or null while they are not built yet. Any thread. */
    static const MinBlepTables* Get() noexcept;
};
