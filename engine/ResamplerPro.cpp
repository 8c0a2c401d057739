/*
 * Samples enter a channel's input queue through Append, ConvertLocked moves them in whole input
 * blocks through that channel's converter into its output queue, and Read takes them out. The
 * conversion runs either in run, woken by Write, or directly on the thread that calls
 * WriteAndProcess or WriteSilence. All of these hold the configuration lock shared, while
 * Configure and Clear hold it exclusively, so Configure has to come before any audio can flow.
 */
#include "engine/ResamplerPro.h"

#include <samplerate.h>

#include <cmath>

struct ResamplerPro::Channel
{
    ~Channel()
    {
        if (converter != nullptr)
            src_delete (converter);
    }

    SRC_STATE* converter = nullptr;
    SampleFifo input, output;
    std::mutex conversionLock;          // one conversion of this channel at a time
    // workIn holds one input step. The size of workOut is also the free space ConvertLocked
    // demands of the output queue before a step.
    std::vector<float> workIn, workOut;
};

ResamplerPro::ConfigurationLock::ConfigurationLock()
{
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init (&attributes);
    // With waiting writers preferred, a thread that already holds the lock shared must not take it
    // shared again: a writer queued in between would block both.
    pthread_rwlockattr_setkind_np (&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init (&rw, &attributes);
    pthread_rwlockattr_destroy (&attributes);
}

ResamplerPro::ConfigurationLock::~ConfigurationLock()
{
    pthread_rwlock_destroy (&rw);
}

ResamplerPro::ResamplerPro() : juce::Thread ("ResampleStream") {}

ResamplerPro::~ResamplerPro()
{
    // run uses the channels and locks, so it has to end before the members are destroyed.
    stopThread (1000);
}

void ResamplerPro::Configure (int numChannels, double inputRate, int inBlock, double outputRate, int outBlock)
{
    // Invalid values leave the previous configuration working. Zero channels is accepted and
    // empties the resampler.
    if (numChannels < 0 || inputRate <= 0.0 || outputRate <= 0.0 || inBlock <= 0 || outBlock <= 0)
        return;

    // The new channels are built before the lock is taken, so allocating and creating converters
    // does not hold up readers.
    std::vector<std::unique_ptr<Channel>> fresh;
    const auto newRatio = outputRate / inputRate;
    // From 44100 to 48000 with output blocks of 512 this gives int(1.0884 x 2048) = 2229 samples;
    // downwards the factor stays 1, giving 2048.
    const auto outputQueue = (int) (juce::jmax (1.0, newRatio) * 4.0 * outBlock);
    // Four blocks, but never less than a quarter of a second: the input queue is all that
    // bridges a stream thread the system holds off for a while (46 ms at 512 / 44.1 kHz was
    // too little for that).
    const auto inputQueue = juce::jmax (4 * inBlock, (int) std::ceil (inputRate * minimumInputQueueSeconds));

    for (int i = 0; i < numChannels; ++i)
    {
        auto c = std::make_unique<Channel>();
        int error = 0;
        c->converter = src_new (SRC_SINC_BEST_QUALITY, 1, &error);
        c->input.Reset (inputQueue, 0.0f);
        c->output.Reset (outputQueue, 0.0f);
        c->workIn.assign ((size_t) inBlock, 0.0f);
        // For 512 samples from 44100 to 48000 this is 558 + 64 = 622. The spare room normally
        // leaves the buffer partly unfilled, which ends the loop in ConvertLocked after one call.
        c->workOut.assign ((size_t) std::ceil (inBlock * newRatio) + 64, 0.0f);
        fresh.push_back (std::move (c));
    }

    {
        // Channels, block sizes and ratio change under one exclusive lock, so no conversion pairs
        // a new ratio with old work buffers.
        const std::unique_lock<ConfigurationLock> lock (configLock);
        channels.swap (fresh);
        configuredChannels = numChannels;
        inputBlock = inBlock;
        outputBlock = outBlock;
        ratio = newRatio;
    }
    // The old channels go here, outside the lock.
}

void ResamplerPro::StartStreamThread()
{
    if (isThreadRunning())
        return;

    // It feeds the device thread, so it runs just below it where real-time threads are allowed.
    juce::Thread::RealtimeOptions options;
    options.priority = 6;
    // A refused real-time start returns false, and the thread then runs at ordinary high priority.
    if (! startRealtimeThread (options))
        startThread (juce::Thread::Priority::high);
}

void ResamplerPro::StopStreamThread (int timeoutMs)
{
    stopThread (timeoutMs);
}

// The caller holds the configuration lock and this channel's conversion lock. Only whole steps are
// converted: with 1200 samples queued and a step of 512, two steps run and 176 samples wait.
void ResamplerPro::ConvertLocked (Channel& c, bool streamThread)
{
    if (c.converter == nullptr || inputBlock <= 0)
        return;

    // A step is converted only when its whole output has room: a reader that lags keeps the
    // input waiting instead of losing converted samples.
    const auto stepOutput = (int) c.workOut.size();

    // The exit flag only cuts the stream thread short; other callers finish their steps regardless
    // of it.
    while (c.input.GetCount() >= inputBlock && c.output.GetFreeSpace() >= stepOutput
           && ! (streamThread && threadShouldExit()))
    {
        if (! c.input.Read (c.workIn.data(), inputBlock))
            break;

        if (ratio == 1.0)
        {
            // The sinc converters filter and delay even at equal rates; there the samples pass
            // through unchanged.
            const auto written = c.output.Write (c.workIn.data(), inputBlock);
            if (written < inputBlock)
                droppedOutput += inputBlock - written;
            continue;
        }

        SRC_DATA data {};
        data.data_in = c.workIn.data();
        data.input_frames = inputBlock;
        data.src_ratio = ratio;
        // The stream goes on after this step, so the converter keeps its filter tail for the next
        // one.
        data.end_of_input = 0;

        for (;;)
        {
            data.data_out = c.workOut.data();
            data.output_frames = (long) c.workOut.size();
            if (src_process (c.converter, &data) != 0)
                break;

            const auto generated = (int) data.output_frames_gen;
            const auto written = c.output.Write (c.workOut.data(), generated);
            if (written < generated)
                droppedOutput += generated - written;

            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;

            const bool outputFull = data.output_frames_gen == data.output_frames;
            // A completely filled buffer may mean more output is pending, so the loop calls again
            // even with no input left. A call that neither takes nor yields anything ends it,
            // which prevents an endless loop.
            if ((data.input_frames <= 0 && ! outputFull) || (data.input_frames_used == 0 && generated == 0))
                break;
        }
    }
}

void ResamplerPro::Append (Channel& c, const float* samples, int n, bool mayWait)
{
    // With a queue of 11025 holding 10600, a block of 512 would reach 11112, so conversion is
    // tried first.
    if (c.input.GetCount() + n >= c.input.GetSize())
    {
        // Make room by converting first, unless another thread converts this channel now.
        std::unique_lock<std::mutex> conversion (c.conversionLock, std::defer_lock);
        // Write passes false so that it never blocks on a conversion running elsewhere.
        if (mayWait)
            conversion.lock();
        else
            conversion.try_lock();
        if (conversion.owns_lock())
            ConvertLocked (c, false);
    }

    const auto written = c.input.Write (samples, n);
    if (written < n)
        droppedInput += n - written;
}

void ResamplerPro::Write (const float* const* input, int numChannels, int numSamples)
{
    if (input == nullptr || numSamples <= 0)
        return;

    {
        const std::shared_lock<ConfigurationLock> lock (configLock, std::try_to_lock);
        if (! lock.owns_lock())
        {
            // Reconfiguration in progress: this input has nowhere to go.
            droppedInput += (juce::int64) numSamples * numChannels;
            return;
        }

        if (channels.empty())
            return;

        for (int i = 0; i < juce::jmin (numChannels, (int) channels.size()); ++i)
            if (input[i] != nullptr)
                Append (*channels[(size_t) i], input[i], numSamples, false);
    }

    // This wakes run even when less than a step has arrived; it then finds nothing to convert and
    // sleeps again.
    notify();
}

void ResamplerPro::WriteAndProcess (const float* const* input, int numChannels, int numSamples)
{
    if (input == nullptr || numSamples <= 0)
        return;

    const std::shared_lock<ConfigurationLock> lock (configLock);
    for (int i = 0; i < juce::jmin (numChannels, (int) channels.size()); ++i)
        if (input[i] != nullptr)
            Append (*channels[(size_t) i], input[i], numSamples, true);

    // Every channel is converted, including those beyond numChannels, which may still hold earlier
    // input.
    for (auto& c : channels)
    {
        const std::lock_guard<std::mutex> conversion (c->conversionLock);
        ConvertLocked (*c, false);
    }
}

void ResamplerPro::WriteSilence (int numChannels)
{
    const std::shared_lock<ConfigurationLock> lock (configLock);
    static const std::vector<float> zeros (1024, 0.0f);

    for (int i = 0; i < juce::jmin (numChannels, (int) channels.size()); ++i)
    {
        auto& c = *channels[(size_t) i];
        // Limiting the zeros to the free space means no silence has to be discarded.
        c.input.Write (zeros.data(), juce::jmin (1024, c.input.GetFreeSpace()));
    }

    for (auto& c : channels)
    {
        const std::lock_guard<std::mutex> conversion (c->conversionLock);
        ConvertLocked (*c, false);
    }
}

bool ResamplerPro::Read (float* const* output, int numChannels, int numSamples)
{
    if (output == nullptr || numSamples <= 0)
        return false;

    const std::shared_lock<ConfigurationLock> lock (configLock, std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    bool any = false;
    for (int i = 0; i < juce::jmin (numChannels, (int) channels.size()); ++i)
    {
        auto& queue = channels[(size_t) i]->output;
        // A queue with too few samples is skipped whole, leaving that output channel untouched.
        // Read stands before any because the short circuit would otherwise skip later channels.
        if (output[i] != nullptr && queue.GetCount() >= numSamples)
            any = queue.Read (output[i], numSamples) || any;
    }
    return any;
}

int ResamplerPro::GetAvailable() const
{
    const std::shared_lock<ConfigurationLock> lock (configLock, std::try_to_lock);
    if (! lock.owns_lock() || channels.empty())
        return 0;
    return channels.front()->output.GetCount();
}

int ResamplerPro::GetMinAvailable (int numChannels) const
{
    const std::shared_lock<ConfigurationLock> lock (configLock, std::try_to_lock);
    if (! lock.owns_lock() || channels.empty() || numChannels <= 0)
        return 0;

    // At least one channel is visited here, so this starting value is never returned.
    auto available = std::numeric_limits<int>::max();
    for (int i = 0; i < juce::jmin (numChannels, (int) channels.size()); ++i)
        available = juce::jmin (available, channels[(size_t) i]->output.GetCount());
    // Channels the resampler does not have deliver nothing.
    return numChannels > (int) channels.size() ? 0 : available;
}

int ResamplerPro::GetNumChannels() const
{
    return configuredChannels.load();
}

void ResamplerPro::Clear()
{
    const std::unique_lock<ConfigurationLock> lock (configLock);
    for (auto& c : channels)
    {
        c->input.Reset (c->input.GetSize(), 0.0f);
        c->output.Reset (c->output.GetSize(), 0.0f);
        // Resetting drops the filter history, so audio from before the clear does not sound into
        // what follows.
        if (c->converter != nullptr)
            src_reset (c->converter);
    }
}

int ResamplerPro::GetInputQueueSize() const
{
    const std::shared_lock<ConfigurationLock> lock (configLock);
    return channels.empty() ? 0 : channels.front()->input.GetSize();
}

int ResamplerPro::GetOutputQueueSize() const
{
    const std::shared_lock<ConfigurationLock> lock (configLock);
    return channels.empty() ? 0 : channels.front()->output.GetSize();
}

void ResamplerPro::run()
{
    while (! threadShouldExit())
    {
        {
            const std::shared_lock<ConfigurationLock> lock (configLock);
            for (auto& c : channels)
            {
                const std::lock_guard<std::mutex> conversion (c->conversionLock);
                ConvertLocked (*c, true);
            }
        }
        // The lock is released before sleeping, so Configure can get in. A notify that arrives
        // during conversion stays signalled and ends this wait at once.
        wait (-1);
    }
}
