// The oscillator of a live control: six waveforms between the ends of the X range, with a
// period in seconds or in note values at the song tempo, free-running or locked to the song.

#include "model/LiveControlData.h"

#include "app/EngineGlobals.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

// Any number is accepted: RunOscillator leaves valueX where it is for a type without a waveform.
// The current value then goes through SetValueX again.
void LiveControlData::SetOscillatorType (int type)
{
    oscillatorType = type;
    SetValueX (valueX, false);
}

float LiveControlData::SetOscillatorTime (float t)
{
    t = juce::jlimit (0.03f, 1.0f, t);

    if (oscillatorUseBpm)
    {
        // The lower half holds the fractions: 0.03 gives index 0 and 1/64, 0.25 gives index 3 and
        // 1/8, and just under 0.5 gives 1/2. The upper half runs from 1/1 at 0.5 to 32/1 at 1.
        if (t < 0.5f)
        {
            static constexpr int denominators[] = { 64, 32, 16, 8, 4, 2 };
            numerator = 1;
            denominator = denominators[juce::jlimit (0, 5, (int) (t * 2.0 * 6.0))];
        }
        else
        {
            // Halves go to the even neighbour: 0.75 gives 2.5, so 4/1.
            const int power = juce::jmax (0, (int) std::nearbyint ((t - 0.5) * 2.0 * 5.0));
            numerator = 1 << power;
            denominator = 1;
        }

        LogLine ("LiveControlData::SetOscillatorTime " + juce::String (numerator) + "/" + juce::String (denominator));
    }

    oscillatorTime = t;
    return t;
}

float LiveControlData::SetOscillatorOffset (float offset)
{
    const float change = offset - oscillatorOffset;
    oscillatorOffset = offset;
    // A free-running phase accumulates, so only the change is added. A song-locked phase is
    // computed anew with the whole offset on each run, and adding it here as well would have no
    // lasting effect.
    if (! oscillatorUseSequencer)
        phase += change;
    return change;
}

void LiveControlData::SetOscillatorUseBpm (bool flag)
{
    if (flag == oscillatorUseBpm)
        return;

    oscillatorUseBpm = flag;
    NotifyGui (DT_LIVE_CONTROL, DF_OSCILLATOR_USE_BPM);
}

void LiveControlData::SetOscillatorUseSequencer (bool flag)
{
    // Going from free-running to locked clears "started", and RunOscillator then does nothing
    // until that is set again.
    if (! oscillatorUseSequencer)
        ResetOscillator();

    if (flag == oscillatorUseSequencer)
        return;

    oscillatorUseSequencer = flag;
    NotifyGui (DT_LIVE_CONTROL, DF_OSCILLATOR_USE_SEQUENCER);
}

void LiveControlData::ResetOscillator()
{
    // Phase 0 also makes the random waveform draw a new value on its next run. With no oscillator
    // chosen, X and Y keep the values they have.
    phase = 0.0;
    started = false;
    if (oscillatorType != oscillatorNone)
    {
        SetValueX (0.0f, false);
        SetValueY (0.0f, false);
    }
}

// Works out the new phase f, compares it with the phase p of the run before to catch peaks and
// wraps, maps it into the X range and sends the value only when it differs from the last one sent.
void LiveControlData::RunOscillator (double timeInSamples, double beat)
{
    if (oscillatorType == oscillatorNone || (oscillatorUseSequencer && ! started))
        return;

    double f = 0.0;
    if (oscillatorUseBpm)
    {
        if (tempo > 0.0f)
        {
            // A whole note is 4 beats: 1/8 gives a cycle of 0.5 beats, 2/1 one of 8.
            const double cycleBeats = 4.0 * numerator / denominator;
            if (oscillatorUseSequencer)
            {
                // Taken from the song position itself, so a jump in the song lands on the matching
                // phase: beat 6 in a 4-beat cycle with offset 0 gives 1.5, so phase 0.5.
                f = beat / cycleBeats + oscillatorOffset;
            }
            else
            {
                // When the beat jumps back, the phase stands still for this run, and lastBeat
                // takes the new position to count on from.
                f = phase + juce::jmax (0.0, beat - lastBeat) / cycleBeats;
                lastBeat = beat;
            }
        }
    }
    else
    {
        const double cycleSeconds = 20.0 * oscillatorTime * oscillatorTime;
        const double rate = GetEngineSampleRate();
        if (oscillatorUseSequencer)
        {
            f = timeInSamples / rate / cycleSeconds + oscillatorOffset;
        }
        else
        {
            f = phase + juce::jmax (0.0, timeInSamples - lastTime) / rate / cycleSeconds;
            lastTime = timeInSamples;
        }
    }

    // Keeps the fraction of the cycle: 2.3 becomes 0.3.
    f -= std::trunc (f);

    const double p = phase;
    const double low = lowRangeX, high = highRangeX, span = high - low;
    // The peaks are hit even when a step jumps over them.
    const bool roseOverHalf = p <= 0.5 && f > 0.5;
    const bool fellOverHalf = p > 0.5 && f <= 0.5;
    // A step from 0.9 to 0.1 passes the saw's top, so that one run gives the high end.
    const bool sawWrapped = p > 0.5 && p <= 1.0 && f >= 0.0 && f < 0.5;

    switch (oscillatorType)
    {
        case oscillatorSine:
            if (roseOverHalf)
                valueX = (float) high;
            else if (fellOverHalf)
                valueX = (float) low;
            else
                valueX = (float) (low + span * (std::sin (juce::MathConstants<double>::twoPi * f - juce::MathConstants<double>::halfPi) + 1.0) / 2.0);
            break;

        case oscillatorTriangle:
            if (roseOverHalf)
                valueX = (float) high;
            else if (fellOverHalf)
                valueX = (float) low;
            else
                valueX = (float) (f < 0.5 ? low + 2.0 * f * span : low + 2.0 * (1.0 - f) * span);
            break;

        case oscillatorSawUp:
            valueX = (float) (sawWrapped ? high : low + f * span);
            break;

        case oscillatorSawDown:
            valueX = (float) (sawWrapped ? high : low + (1.0 - f) * span);
            break;

        case oscillatorSquare:
            valueX = (float) (f < 0.5 ? high : low);
            break;

        case oscillatorRandom:
            // A lower phase than before means a new cycle: one draw is held until the next wrap.
            if (f < p || p == 0.0)
                valueX = (float) (low + span * random.nextFloat());
            break;

        default:
            break;
    }

    phase = f;
    // Only X is driven by the waveform; Y is just kept in 0..1.
    valueX = juce::jlimit (0.0f, 1.0f, valueX);
    valueY = juce::jlimit (0.0f, 1.0f, valueY);

    if (valueX != lastOscillatorX)
    {
        lastOscillatorX = valueX;
        SendValueX (valueX, sendOscillatorsOut);
    }
}
