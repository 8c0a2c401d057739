/*
 * Measures how many samples pass between playing a tone and hearing it at the input.
 * ProcessDeviceBlock drives the states on the device's blocks: the noise floor gives a threshold,
 * a steady tone proves that the input hears the output, a second of silence follows, then repeated
 * tones give onsets whose median is the latency. Start must come first, as it reserves the storage
 * that the blocks fill. The main lock guards the run and is taken before the noise or results
 * lock. Blocks leave outcomes in pending values, which the timer logs, saves or turns into text.
 */
#include "engine/RecordingCalibrationProcessor.h"

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/EngineHost.h"
#include "engine/VUMeterMaster.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
void clearChannels (float* const* outputs, int numOutputs, int start, int numSamples) noexcept
{
    if (outputs == nullptr || numSamples <= 0)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c] + start, numSamples);
}

void rampChannels (float* const* outputs, int numOutputs, int start, int numSamples, float from, float to) noexcept
{
    if (outputs == nullptr || numSamples <= 0)
        return;
    // The end value itself is not reached: 0 to 1 over four samples multiplies by 0, 0.25, 0.5 and
    // 0.75.
    const auto step = (to - from) / (float) numSamples;
    for (int c = 0; c < numOutputs; ++c)
        if (auto* out = outputs[c])
            for (int i = 0; i < numSamples; ++i)
                out[start + i] *= from + step * (float) i;
}

/** Inserts in ascending order while room is left; the vector never grows. */
template <typename T>
void insertSorted (std::vector<T>& values, T value) noexcept
{
    if (values.size() >= values.capacity())
        return;
    values.insert (std::upper_bound (values.begin(), values.end(), value), value);
}

double peakOfInputs (const float* const* inputs, int numInputs, int numSamples) noexcept
{
    float peak = 0.0f;
    if (inputs == nullptr || numSamples <= 0)
        return 0.0;
    for (int c = 0; c < numInputs; ++c)
        if (inputs[c] != nullptr)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (inputs[c], numSamples);
            // Both ends of the range count, as the largest swing may be negative: -0.8 to 0.3
            // gives 0.8.
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    return peak;
}

double rms (const float* data, int numSamples) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}
} // namespace

RecordingCalibrationProcessor::RecordingCalibrationProcessor() : toneBuffer (1, 4096)
{
    noiseValues.reserve (300);
    results.reserve (trialsNeeded);
    tone.setFrequency (toneFrequency);
    tone.setAmplitude ((float) toneAmplitude);
}

RecordingCalibrationProcessor::~RecordingCalibrationProcessor()
{
    stopTimer();
}

void RecordingCalibrationProcessor::Start()
{
    const auto rate = GetEngineSampleRate() > 0.0 ? GetEngineSampleRate() : 44100.0;
    const auto block = juce::jmax (1, GetEngineBlockSize());
    {
        const juce::ScopedLock sl (lock);
        sampleRate = rate;
        blockSize = block;
        // Room for every value and result of a run, so that the blocks only insert.
        {
            const juce::ScopedLock nl (noiseLock);
            noiseValues.clear();
            // One value per block for a second, and some spare: 44100 / 512 is 86.1, rounded up to
            // 87, plus 8 gives room for 95.
            noiseValues.reserve ((size_t) std::ceil (rate / block) + 8);
        }
        {
            const juce::ScopedLock rl (resultsLock);
            results.clear();
            results.reserve (trialsNeeded);
        }
        // Detect mixes the inputs into this buffer, so its length, eight blocks, is also the most
        // that one call examines.
        if (workBuffer.getNumChannels() != 1 || workBuffer.getNumSamples() != 8 * block)
            workBuffer.setSize (1, 8 * block);
        // Cleared here and not in Reset, because TrialPhase calls Reset to repeat a run and the
        // limit must count across those repeats.
        restarts = 0;
        failure = noFailure;
        Reset();
    }
    // Outcomes that an earlier run left behind must not be reported as this run's when the timer
    // starts.
    pendingFailure = noFailure;
    pendingLatency = -1;
    failureText.clear();
    startTimer (followUpMs);
}

// Runs with the lock held, from Start and also from TrialPhase inside a device block. Clearing the
// vectors keeps their capacity, so a repeated run needs no new storage.
void RecordingCalibrationProcessor::Reset() noexcept
{
    // A trial lasts two seconds with the tone in the first: at 44100 Hz the tone covers samples 0
    // to 44099 and the trial ends at 88200. The quiet second lets the tone die away before the
    // next one.
    trialEnd = juce::roundToInt (2.0 * sampleRate);
    toneStartSample = 0;
    toneEndSample = juce::roundToInt (sampleRate);
    silenceCounted = 0;
    state = noise;
    trialsDone = 0;
    {
        const juce::ScopedLock rl (resultsLock);
        results.clear();
    }
    {
        // Values of an earlier run would move this run's median.
        const juce::ScopedLock nl (noiseLock);
        noiseValues.clear();
    }
    trialPosition = 0;
    waitingForOnset = false;
    noiseSamplesSeen = 0;
    noiseSamplesNeeded = juce::roundToInt (sampleRate);
    noiseFloor = threshold = 0.0;
    hitsInARow = 0;
    // Adding one half before rounding rounds a fraction up: 44100 / 512 = 86.13 becomes 86.63 and
    // then 87.
    blocksPerSecond = juce::roundToInt (sampleRate / blockSize + 0.5);
    samplesWithoutSilence = 0;

    auto p = filter.getParams();
    p[filter.findParamId (Dsp::idSampleRate)] = sampleRate;
    p[filter.findParamId (Dsp::idOrder)] = 4.0;
    p[filter.findParamId (Dsp::idFrequency)] = filterCutoff;
    filter.setParams (p);
    // Clears the filter's history, so sound from before the run cannot count as a detection.
    filter.reset();

    tone.prepareToPlay (blockSize, sampleRate);
    tone.setFrequency (toneFrequency);
    tone.setAmplitude ((float) toneAmplitude);
}

void RecordingCalibrationProcessor::Stop()
{
    const juce::ScopedLock sl (lock);
    // Changing the state is enough: the next block clears its outputs, and the timer stops itself
    // at its next tick.
    state = idle;
}

bool RecordingCalibrationProcessor::IsActive() const
{
    const juce::ScopedLock sl (lock);
    return state != idle;
}

int RecordingCalibrationProcessor::GetState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

double RecordingCalibrationProcessor::GetThreshold() const
{
    const juce::ScopedLock sl (lock);
    return threshold;
}

int RecordingCalibrationProcessor::GetTrialsDone() const
{
    const juce::ScopedLock sl (lock);
    return trialsDone;
}

int RecordingCalibrationProcessor::GetBlocksPerSecond() const
{
    const juce::ScopedLock sl (lock);
    return blocksPerSecond;
}

int RecordingCalibrationProcessor::GetRestarts() const
{
    const juce::ScopedLock sl (lock);
    return restarts;
}

std::vector<int> RecordingCalibrationProcessor::GetResults() const
{
    const juce::ScopedLock rl (resultsLock);
    return results;
}

juce::String RecordingCalibrationProcessor::GetFailureText() const
{
    return failureText;
}

int RecordingCalibrationProcessor::MeasuredLatencyLocked() const noexcept
{
    const juce::ScopedLock rl (resultsLock);
    // The results are sorted, so the middle one is the median, and a few stray onsets do not move
    // it far; an even count takes the upper of the two. When the device test fails or there are no
    // results, two engine blocks stand in as the estimate.
    if (IsDeviceNotWindowsAudio() && ! results.empty())
        return results[results.size() / 2];
    return 2 * GetEngineBlockSize();
}

int RecordingCalibrationProcessor::GetMeasuredLatency() const
{
    return MeasuredLatencyLocked();
}

juce::String RecordingCalibrationProcessor::GetButtonText() const
{
    int s, done;
    {
        // State and progress are copied together so that they match, and the text is built after
        // the lock is released, because a device block may be waiting for it.
        const juce::ScopedLock sl (lock);
        s = state;
        done = trialsDone;
    }
    switch (s)
    {
        case idle:      return TRANS ("Calibrate");
        case noise:     return TRANS ("Detecting Noise Floor");
        case toneStart:
        case listening: return TRANS ("Stop") + "\n" + TRANS ("Listening");
        case trials:    return TRANS ("Press to Stop") + "\n" + TRANS ("Measuring")
                               + juce::String::formatted (" %d / %d", done + 1, trialsNeeded);
        default:        return {};
    }
}

void RecordingCalibrationProcessor::SetToneAmplitude (double amplitude)
{
    const juce::ScopedLock sl (lock);
    toneAmplitude = amplitude;
    tone.setAmplitude ((float) amplitude);
}

double RecordingCalibrationProcessor::GetToneAmplitude() const
{
    const juce::ScopedLock sl (lock);
    return toneAmplitude;
}

void RecordingCalibrationProcessor::SetNoiseFloor (double value)
{
    const juce::ScopedLock sl (lock);
    if (value == noiseFloor)
        return;
    noiseFloor = value;
    LogLine ("Recording Calibration Noise Floor " + juce::String::formatted ("%1.8f", value));
}

double RecordingCalibrationProcessor::GetNoiseFloor() const
{
    const juce::ScopedLock sl (lock);
    return noiseFloor;
}

//==============================================================================
void RecordingCalibrationProcessor::Fail (Failure why) noexcept
{
    failure = why;
    state = idle;
    pendingFailure = why;
}

void RecordingCalibrationProcessor::ProcessDeviceBlock (const float* const* inputs, int numInputs, int numInputSamples,
                                                        float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Held for the whole block, so Stop, Start and the getters see the run only between blocks.
    const juce::ScopedLock sl (lock);

    if (auto* meters = GetVUMeterMaster(); meters != nullptr && ! IsApplicationClosing())
    {
        // The input meter is fed before the state is looked at, so it also moves when no
        // calibration runs.
        const auto peak = peakOfInputs (inputs, numInputs, numInputSamples);
        meters->SetLevels (EngineIds::DT_GLOBAL, EngineIds::DF_AUDIO_INPUT_VU, -1, peak, peak);
    }

    if (numSamples <= 0)
        return;

    // The comparison depends on the order in which the states are declared. The counter is not
    // cleared between these phases, so noise and tone share one time limit; it also ends a run
    // whose input delivers nothing but zeros.
    if (state != idle && state < silence)
    {
        samplesWithoutSilence += numSamples;
        if (samplesWithoutSilence > (juce::int64) (listenLimitSeconds * sampleRate))
        {
            Fail (nothingHeard);
            clearChannels (outputs, numOutputs, 0, numSamples);
            return;
        }
    }

    switch (state)
    {
        case noise:
            // The outputs stay silent while noise is measured, or the floor would include the
            // program's own sound.
            clearChannels (outputs, numOutputs, 0, numSamples);
            NoisePhase (inputs, numInputs, numInputSamples);
            break;
        case toneStart:
        case listening:
            TonePhase (inputs, numInputs, numInputSamples, outputs, numOutputs, numSamples);
            break;
        case silence:
        {
            clearChannels (outputs, numOutputs, 0, numSamples);
            // The detection's filter follows the input, so that the tone's end does not ring
            // into the first trial.
            int unused = 0;
            Detect (inputs, numInputs, numInputSamples, true, unused);
            // Tested before this block is added: with 512 samples at 44100 Hz the count passes
            // 44100 after 87 blocks, the 88th changes the state, and the first trial starts on the
            // 89th.
            if (silenceCounted > juce::roundToInt (sampleRate))
                state = trials;
            silenceCounted += numSamples;
            break;
        }
        case trials:
            TrialPhase (inputs, numInputs, numInputSamples, outputs, numOutputs, numSamples);
            break;
        default:
            clearChannels (outputs, numOutputs, 0, numSamples);
            break;
    }
}

void RecordingCalibrationProcessor::NoisePhase (const float* const* inputs, int numInputs, int numInputSamples) noexcept
{
    if (inputs == nullptr || numInputs <= 0 || numInputSamples <= 0)
        return;

    double value = 0.0;
    for (int c = 0; c < numInputs; ++c)
        if (inputs[c] != nullptr)
            value = juce::jmax (value, rms (inputs[c], numInputSamples));
    // A block of pure zeros is not counted as seen, so the phase waits for a live input; a floor
    // of 0 would make the threshold 0 as well.
    if (! (value > 0.0))
        return;

    noiseSamplesSeen += numInputSamples;
    // The first four blocks settle the device's input; their values are dropped.
    if (noiseSamplesSeen <= 4 * numInputSamples)
        return;

    const juce::ScopedLock nl (noiseLock);
    insertSorted (noiseValues, value / numInputs);
    // With 512 samples at 44100 Hz this holds at the 87th counted block. The first four were
    // dropped, so 83 values remain and index 41 is the median, which a short knock in the room
    // hardly moves.
    if (noiseSamplesSeen > noiseSamplesNeeded && ! noiseValues.empty())
    {
        noiseFloor = noiseValues[noiseValues.size() / 2];
        // Twice the floor keeps ordinary noise below the detection: a floor of 0.001 gives a
        // threshold of 0.002.
        threshold = 2.0 * noiseFloor;
        pendingNoiseLog = true;
        state = toneStart;
    }
}

bool RecordingCalibrationProcessor::Detect (const float* const* inputs, int numInputs, int numInputSamples, bool peakTest,
                                            int& onset) noexcept
{
    if (inputs == nullptr || numInputs <= 0 || numInputSamples <= 0)
        return false;

    const auto n = juce::jmin (workBuffer.getNumSamples(), numInputSamples);
    if (n <= 0)
        return false;
    auto* work = workBuffer.getWritePointer (0);
    juce::FloatVectorOperations::clear (work, n);
    // The inputs are summed, so the tone may arrive on any channel.
    for (int c = 0; c < numInputs; ++c)
        if (inputs[c] != nullptr)
            juce::FloatVectorOperations::add (work, inputs[c], n);
    float* channels[] = { work };
    // The filter carries its state from call to call, which is why callers also run Detect on
    // blocks whose answer they ignore.
    filter.process (n, channels);

    bool heard;
    // The peak test reacts to a single loud sample, which suits timing an onset. The RMS test
    // needs energy across the block, so a click is less likely to pass for a steady tone.
    if (peakTest)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (work, n);
        heard = threshold < juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    }
    else
    {
        heard = threshold <= rms (work, n);
    }

    // The onset is the first sample at the threshold, counted from the start of this block. When
    // nothing is heard the caller's value stays as it was.
    if (heard)
        for (int i = 0; i < n; ++i)
            if (std::abs (work[i]) >= threshold)
            {
                onset = i;
                break;
            }
    return heard;
}

void RecordingCalibrationProcessor::WriteTone (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (outputs == nullptr)
        return;
    // Rendered once per chunk and copied to every channel.
    for (int start = 0; start < numSamples; start += toneBuffer.getNumSamples())
    {
        const auto n = juce::jmin (toneBuffer.getNumSamples(), numSamples - start);
        tone.getNextAudioBlock (juce::AudioSourceChannelInfo (&toneBuffer, 0, n));
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::copy (outputs[c] + start, toneBuffer.getReadPointer (0), n);
    }
}

void RecordingCalibrationProcessor::TonePhase (const float* const* inputs, int numInputs, int numInputSamples,
                                               float* const* outputs, int numOutputs, int numSamples) noexcept
{
    WriteTone (outputs, numOutputs, numSamples);
    // Only the tone's first block fades in, which avoids a click; the change of state keeps later
    // blocks at full level.
    if (state == toneStart)
    {
        rampChannels (outputs, numOutputs, 0, juce::jmin (rampSamples, numSamples), 0.0f, 1.0f);
        state = listening;
    }

    if (inputs == nullptr || numInputs <= 0 || numInputSamples < 1)
        return;

    int onset = 0;
    if (Detect (inputs, numInputs, numInputSamples, false, onset))
    {
        // The hits must be consecutive, as one miss sets the count back to 0. With 87 blocks per
        // second the 88th hit in a row ends the phase.
        if (++hitsInARow > blocksPerSecond)
        {
            const auto n = juce::jmin (rampSamples, numSamples);
            // The fade sits at the very end of the block, so the level is almost 0 when the
            // silence state clears the next one.
            rampChannels (outputs, numOutputs, numSamples - n, n, 1.0f, 0.0f);
            state = silence;
            pendingSilenceLog = true;
        }
    }
    else
    {
        hitsInARow = 0;
        state = listening;
    }
}

void RecordingCalibrationProcessor::TrialPhase (const float* const* inputs, int numInputs, int numInputSamples,
                                                float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // A trial starts only on a block whose input lines up with its output.
    if (trialPosition == 0 && numSamples != numInputSamples)
    {
        clearChannels (outputs, numOutputs, 0, numSamples);
        return;
    }

    int onset = 0;
    // The input is examined before this block's output is written, so a tone can be detected from
    // the block after its start onwards.
    if (waitingForOnset && Detect (inputs, numInputs, numInputSamples, true, onset))
    {
        // The position still marks the start of this block. With blocks of 512, an onset at index
        // 100 of the third block gives 100 - 0 + 1024 = 1124 samples.
        const auto latency = onset - toneStartSample + trialPosition;
        // The same delay by the system clock goes to the log for comparison; the result rests on
        // the sample count.
        const auto ms = juce::Time::getMillisecondCounterHiRes() - toneStartTime + onset * 1000.0 / sampleRate;
        {
            const juce::ScopedLock rl (resultsLock);
            insertSorted (results, latency);
        }
        lastDetection = { latency, numInputSamples, onset, ms };
        detections.fetch_add (1);
        // Only the first crossing of each tone counts; the rest of the tone would give ever longer
        // latencies.
        waitingForOnset = false;
    }
    else if (inputs != nullptr && numInputs > 0 && numInputSamples > 0 && ! waitingForOnset)
    {
        // Keeps the filter's state running between the tones.
        int unused = 0;
        Detect (inputs, numInputs, numInputSamples, true, unused);
    }

    clearChannels (outputs, numOutputs, 0, numSamples);
    const auto end = trialPosition + numSamples;
    const bool starts = trialPosition <= toneStartSample && toneStartSample < end;
    const bool overlaps = toneStartSample < end && trialPosition < toneEndSample;
    // Both comparisons include equality, yet a tone is counted once: if it ends exactly at the
    // block's end, the next block starts at toneEndSample and no longer overlaps. At 44100 Hz with
    // blocks of 512, the block from 44032 to 44544 is the one that ends it.
    const bool ends = trialPosition <= toneEndSample && toneEndSample <= end;
    const bool trialEnds = trialEnd <= end;

    if (starts || overlaps)
    {
        if (starts)
        {
            // Preparing the generator again sets its phase back, so each tone begins with the same
            // waveform and the onsets are comparable.
            tone.prepareToPlay (blockSize, sampleRate);
            waitingForOnset = true;
            toneStartTime = juce::Time::getMillisecondCounterHiRes();
        }
        WriteTone (outputs, numOutputs, numSamples);
        if (ends)
        {
            rampChannels (outputs, numOutputs, 0, numSamples, 1.0f, 0.0f);
            // Counted when the tone ends, heard or not, so there may be fewer results than trials.
            ++trialsDone;
        }
    }
    // A trial runs to the end of the block that reaches its limit, so the next one starts on a
    // block boundary: 88200 samples take 173 blocks of 512, or 88576 samples.
    trialPosition = trialEnds ? 0 : end;

    if (trialsDone < trialsNeeded)
        return;

    bool empty;
    {
        const juce::ScopedLock rl (resultsLock);
        empty = results.empty();
    }
    if (empty)
    {
        Fail (noResults);
        return;
    }

    const auto latency = MeasuredLatencyLocked();
    // A latency below two blocks is taken as a false onset. With blocks of 512, a median of 900 is
    // under 1024, so the run starts again from the noise phase until the restarts are used up.
    if (latency < 2 * blockSize)
    {
        if (++restarts > maxRestarts)
            Fail (tooManyRestarts);
        else
            Reset();
        return;
    }

    // Set before the lock is released along with the idle state, so a timer tick that sees the run
    // ended also finds the latency.
    pendingLatency = latency;
    state = idle;
}

//==============================================================================
void RecordingCalibrationProcessor::timerCallback()
{
    Detection detection;
    int seen;
    double floor;
    int samples, values;
    bool running;
    {
        // A short copy under the lock keeps the logging below from holding up a device block.
        const juce::ScopedLock sl (lock);
        detection = lastDetection;
        seen = detections.load();
        floor = noiseFloor;
        samples = noiseSamplesSeen;
        values = (int) noiseValues.size();
        // Read before the pending values are collected: a run that ends after this point leaves
        // the timer on for one more tick, which then delivers the outcome.
        running = state != idle;
    }

    // The exchange reads and clears in one step, so each event is logged once.
    if (pendingNoiseLog.exchange (false))
        LogLine (juce::String::formatted ("Measured Noise Floor %1.8f, sample count %d rms count %d", floor, samples, values));
    if (pendingSilenceLog.exchange (false))
        LogLine ("Playing Silence now");
    // Only the latest detection is kept, so several between two ticks produce one line.
    if (seen != detectionsLogged)
    {
        detectionsLogged = seen;
        LogLine (juce::String::formatted ("Tone Detected : sample latency %d time %3.2f latency from time %d input buffer size %d index %d",
                                          detection.latency, detection.ms,
                                          juce::roundToInt (sampleRate * detection.ms / 1000.0), detection.inputSamples,
                                          detection.onset));
    }

    // A value of -1 means that no latency is waiting. Saving the options happens here because file
    // work does not belong in a device block.
    if (const auto latency = pendingLatency.exchange (-1); latency >= 0)
    {
        GetOptions().audio_recording_latency_samples = latency;
        SaveOptions();
        LogLine ("Recording latency measured: " + juce::String (latency) + " samples");
    }

    if (const auto why = pendingFailure.exchange (noFailure); why != noFailure)
    {
        failureText = why == nothingHeard      ? TRANS ("The test tone was not heard at the input")
                      : why == tooManyRestarts ? TRANS ("The measured latency was shorter than twice the block size")
                                               : TRANS ("No tone onset was measured");
        LogLine ("Recording calibration failed: " + failureText);
    }

    // Reached after the outcome has been handled, so the last tick still reports it before the
    // timer stops.
    if (! running)
        stopTimer();
}
