/*
 * Plays the part of a sound card without hardware: it makes input, calls the audio callback block
 * after block, and checks, times and captures what comes back. open() sizes the buffers and resets
 * the counters, start() prepares the callback and lets blocks run, and close() stops them before
 * it finishes the capture file. Each block goes through RunCycleFromThread, driven by BlockThread
 * or, on the caller's own thread, by RunBlocks. cycleLock keeps cycles apart and guards the
 * callback pointers, and CaptureWriter takes WAV output through a queue, so that disk writes stay
 * off the thread that runs the blocks.
 */
#include "engine/OfflineAudioIODevice.h"

#include "engine/EngineDeviceCallback.h"
#include "platform/Log.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// One flag per thread, so IsInsideCallback answers for the calling thread only.
thread_local bool insideCallback = false;

// Clears the flag on scope exit, so it is also reset when the callback leaves by an exception.
struct CallbackSpan
{
    CallbackSpan() noexcept   { insideCallback = true; }
    ~CallbackSpan() noexcept  { insideCallback = false; }
};

constexpr juce::uint32 sentinelBits = 0x7fc0dead;   // a quiet NaN no arithmetic produces
}

//==============================================================================
class OfflineAudioIODevice::BlockThread : public juce::Thread
{
public:
    explicit BlockThread (OfflineAudioIODevice& d) : juce::Thread ("Offline Audio"), device (d) {}

    void run() override
    {
        using Clock = std::chrono::steady_clock;
        const bool realtime = device.settings.pacing == OfflineDeviceSettings::Pacing::realtime;
        const auto rate = device.currentRate;
        auto t0 = Clock::now();
        double elapsed = 0.0;   // output time of the blocks run so far, in seconds

        while (! threadShouldExit())
        {
            if (device.settings.blockLimit > 0 && device.GetBlocksRun() >= device.settings.blockLimit)
                break;

            // Due times come from the summed output time, not from adding rounded clock ticks, so
            // rounding does not pile up. At 48000 Hz, blocks of 512 frames fall due at 0, 10.67
            // and 21.33 ms.
            const auto due = t0 + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (elapsed));
            if (realtime && Clock::now() < due)
                std::this_thread::sleep_until (due);

            const auto started = Clock::now();
            const auto frames = device.RunCycleFromThread();
            // No frames means that the callback is gone or the block limit is reached, so the
            // thread ends.
            if (frames <= 0)
                break;

            const auto period = frames / rate;
            elapsed += period;

            // A block that starts more than a period late is an xrun. Like a sound card, the
            // device then goes on from now instead of running the missed blocks back to back.
            if (realtime && std::chrono::duration<double> (started - due).count() > period)
            {
                // With a period of 10.67 ms, a start 15 ms late moves t0 by 15 ms, and the next
                // block is due one period after this one started. A smaller delay leaves t0 alone
                // and is caught up.
                device.xruns.fetch_add (1);
                t0 += started - due;
            }
        }
    }

private:
    OfflineAudioIODevice& device;
};

//==============================================================================
class OfflineAudioIODevice::CaptureWriter : public juce::Thread
{
public:
    CaptureWriter (const juce::File& file, int channels, double rate, int queueFrames)
        : juce::Thread ("Offline Capture"), numChannels (channels), fifo (queueFrames)
    {
        // An output stream on an existing file appends to it, so the old capture has to go first.
        file.deleteFile();
        file.getParentDirectory().createDirectory();

        if (auto stream = file.createOutputStream())
        {
            // The stream stays owned here until a writer exists, because a failed createWriterFor
            // does not delete it.
            std::unique_ptr<juce::OutputStream> out (stream.release());
            juce::WavAudioFormat wav;
            writer.reset (wav.createWriterFor (out.get(), rate, (unsigned int) juce::jmax (1, channels), 32, {}, 0));
            if (writer != nullptr)
                out.release();   // the writer owns the stream now
        }

        // All queue memory is made here, so Push only copies. The fifo keeps one place free and
        // holds at most queueFrames - 1 frames.
        ring.resize ((size_t) numChannels, std::vector<float> ((size_t) queueFrames, 0.0f));
        pointers.resize ((size_t) numChannels);
    }

    ~CaptureWriter() override
    {
        // The order matters: the thread stops first, Drain then writes what it left in the queue,
        // and deleting the writer completes the WAV file.
        stopThread (5000);
        Drain();
        writer.reset();
    }

    bool IsValid() const noexcept { return writer != nullptr; }

    /** Device thread: queues up to n frames; returns how many were queued. */
    int Push (float* const* channels, int n)
    {
        int start1, size1, start2, size2;
        // The free space comes in two parts when it wraps. With a queue of 96000 frames and the
        // write position at 95900, 256 frames split into 100 at the end and 156 at the start.
        // Frames that do not fit are left out, and the smaller return value tells the caller.
        fifo.prepareToWrite (n, start1, size1, start2, size2);
        for (int c = 0; c < numChannels; ++c)
        {
            std::memcpy (ring[(size_t) c].data() + start1, channels[c], (size_t) size1 * sizeof (float));
            std::memcpy (ring[(size_t) c].data() + start2, channels[c] + size1, (size_t) size2 * sizeof (float));
        }
        // Only now can the reader see the frames, so this must follow the copies.
        fifo.finishedWrite (size1 + size2);
        notify();
        return size1 + size2;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            // Push wakes the thread early; the timeout has the queue drained at least about every
            // 20 ms otherwise.
            wait (20);
            Drain();
        }
    }

private:
    void Drain()
    {
        const juce::ScopedLock sl (drainLock);
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        Write (start1, size1);
        Write (start2, size2);
        fifo.finishedRead (size1 + size2);
    }

    void Write (int start, int size)
    {
        if (size <= 0 || writer == nullptr)
            return;
        // The writer wants one pointer per channel, so the pointers are set to this part of the
        // ring before each write.
        for (int c = 0; c < numChannels; ++c)
            pointers[(size_t) c] = ring[(size_t) c].data() + start;
        writer->writeFromFloatArrays (pointers.data(), numChannels, size);
    }

    const int numChannels;
    juce::AbstractFifo fifo;
    std::vector<std::vector<float>> ring;
    std::vector<const float*> pointers;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::CriticalSection drainLock;   // the writer thread and the destructor both drain
};

//==============================================================================
OfflineAudioIODevice::OfflineAudioIODevice (const OfflineDeviceSettings& s, const juce::String& typeName)
    : juce::AudioIODevice (s.name, typeName), settings (s)
{
}

OfflineAudioIODevice::~OfflineAudioIODevice()
{
    // The block thread holds a reference to the device, so it must end before the members go.
    close();
}

bool OfflineAudioIODevice::IsInsideCallback() noexcept { return insideCallback; }

float OfflineAudioIODevice::GetSentinel() noexcept
{
    float f;
    std::memcpy (&f, &sentinelBits, sizeof (f));
    return f;
}

bool OfflineAudioIODevice::IsSentinel (float value) noexcept
{
    // Compares the bits, since a NaN is unequal to everything, itself included.
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits == sentinelBits;
}

juce::StringArray OfflineAudioIODevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < settings.numOutputChannels; ++i)
        names.add ("Output " + juce::String (i + 1));
    return names;
}

juce::StringArray OfflineAudioIODevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < settings.numInputChannels; ++i)
        names.add ("Input " + juce::String (i + 1));
    return names;
}

juce::Array<double> OfflineAudioIODevice::getAvailableSampleRates()
{
    return { settings.sampleRate };
}

juce::Array<int> OfflineAudioIODevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes { 64, 128, 256, 512, 1024, 2048, 4096, 8192 };
    // A configured size outside the usual list, say 480, is offered too, and sorting puts it
    // between 256 and 512.
    sizes.addIfNotAlreadyThere (settings.bufferSize);
    sizes.sort();
    return sizes;
}

int OfflineAudioIODevice::getDefaultBufferSize()   { return settings.bufferSize; }

// A set input size wins, then the size the device was opened with; before the first open the
// configured output size stands in.
int OfflineAudioIODevice::GetInputBufferSize() const noexcept
{
    if (settings.inputBufferSize > 0)
        return settings.inputBufferSize;
    return currentBufferSize > 0 ? currentBufferSize : settings.bufferSize;
}

juce::String OfflineAudioIODevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs,
                                         double, int bufferSizeSamples)
{
    // Blocks must have stopped before the buffers they use are rebuilt. Each error return below
    // leaves the device closed, with the reason in lastError; success returns an empty string.
    close();
    lastError.clear();

    if (settings.openError.isNotEmpty())
    {
        lastError = settings.openError;
        return lastError;
    }

    // One fixed rate, like a device whose clock the program does not set.
    currentRate = settings.sampleRate;
    currentBufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : settings.bufferSize;
    // A pattern may contain blocks larger than the nominal buffer, so the buffers are sized for
    // the largest one.
    maxBlock = currentBufferSize;
    for (auto n : settings.blockPattern)
        maxBlock = juce::jmax (maxBlock, n);

    activeInputs.clear();
    activeOutputs.clear();
    inputChannelIndexes.clear();
    outputChannelIndexes.clear();
    // Active channels are packed into slots: with inputs 0 and 3 enabled, slot 1 is device channel
    // 3. Buffers, captures and noise generators go by slot, not by device channel.
    for (int i = 0; i < settings.numInputChannels; ++i)
        if (inputs[i])
        {
            activeInputs.setBit (i);
            inputChannelIndexes.push_back (i);
        }
    for (int i = 0; i < settings.numOutputChannels; ++i)
        if (outputs[i])
        {
            activeOutputs.setBit (i);
            outputChannelIndexes.push_back (i);
        }

    const auto inBuffer = GetInputBufferSize();
    // In dual-rate mode the room is counted in whole input buffers, with two to spare. For blocks
    // of 512 at 48000 Hz and input buffers of 512 at 44100 Hz, the 0.92 buffers per block round up
    // to 1, plus 2 makes 3, or 1536 frames.
    inputCapacity = settings.IsDualRate()
                        ? ((int) std::ceil (maxBlock * settings.inputSampleRate / currentRate / inBuffer) + 2) * inBuffer
                        : maxBlock;

    inputData.assign (inputChannelIndexes.size(), std::vector<float> ((size_t) inputCapacity, 0.0f));
    outputData.assign (outputChannelIndexes.size(), std::vector<float> ((size_t) maxBlock, 0.0f));
    inputPointers.clear();
    outputPointers.clear();
    // These pointers stay valid because the sample vectors are not resized until the next open.
    for (auto& d : inputData)  inputPointers.push_back (d.data());
    for (auto& d : outputData) outputPointers.push_back (d.data());
    // Devices hand over a valid pointer array even without channels.
    inputPointers.reserve (1);
    outputPointers.reserve (1);

    // Long enough to keep the delayed past beside a whole new block: a delay of 100 and blocks of
    // up to 512 give 613 frames.
    loopback.assign (settings.HasLoopback() ? outputChannelIndexes.size() : 0,
                     std::vector<float> ((size_t) (settings.loopbackDelay + maxBlock + 1), 0.0f));

    noise.clear();
    // A fixed seed per device channel gives the same noise after each open, and different noise on
    // different channels.
    for (auto channel : inputChannelIndexes)
        noise.emplace_back ((juce::int64) (0x5eed + channel));

    fileInput.setSize (0, 0);
    if (settings.input == OfflineDeviceSettings::Input::wav)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader;
        // Passing true has the format delete the stream if it cannot read it, which is why
        // release() is fine here.
        if (auto stream = settings.inputFile.createInputStream())
            reader.reset (wav.createReaderFor (stream.release(), true));

        if (reader == nullptr || reader->numChannels == 0)
        {
            lastError = "Cannot read the input file " + settings.inputFile.getFullPathName();
            return lastError;
        }

        // The whole file is loaded now, so that FillInput reads memory and not the disk during a
        // block.
        fileInput.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&fileInput, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    capturedOutput.clear();
    capturedInput.clear();
    captureCapacity = inputCaptureCapacity = 0;
    if (settings.capture == OfflineDeviceSettings::Capture::memory || settings.captureInput)
    {
        if (settings.capture == OfflineDeviceSettings::Capture::memory)
        {
            // Memory captures have a fixed length, so no block allocates: 10 seconds at 48000 Hz
            // make 480000 frames per channel.
            captureCapacity = (int) std::ceil (settings.captureSeconds * currentRate);
            capturedOutput.assign (outputChannelIndexes.size(), std::vector<float> ((size_t) captureCapacity, 0.0f));
        }
        if (settings.captureInput)
        {
            inputCaptureCapacity = (int) std::ceil (settings.captureSeconds * settings.GetInputRate());
            capturedInput.assign (inputChannelIndexes.size(), std::vector<float> ((size_t) inputCaptureCapacity, 0.0f));
        }
    }

    writer.reset();
    if (settings.capture == OfflineDeviceSettings::Capture::wav)
    {
        // The queue holds two seconds or 16 of the largest blocks, whichever is more: for 512
        // frames at 48000 Hz that is 96000 rather than 8192.
        writer = std::make_unique<CaptureWriter> (settings.captureFile, (int) outputChannelIndexes.size(), currentRate,
                                                  juce::jmax (maxBlock * 16, (int) currentRate * 2));
        if (! writer->IsValid())
        {
            writer.reset();
            lastError = "Cannot write the capture file " + settings.captureFile.getFullPathName();
            return lastError;
        }
        writer->startThread (juce::Thread::Priority::normal);
    }

    // A new open starts the device's time at zero; input position, loopback and the pacing limit
    // all count from here.
    patternIndex = 0;
    inputFramesDelivered = 0;
    blocksRun = 0;
    outputFrames = 0;
    xruns = 0;
    unwrittenTotal = 0;
    unwrittenLast = 0;
    capturedFrames = 0;
    capturedInputFrames = 0;
    captureOverflow = 0;
    totalCallbackMicros = 0.0;
    lastCallbackMicros = 0.0;

    opened = true;
    return {};
}

void OfflineAudioIODevice::close()
{
    // Blocks push into the writer, so they have to end before it is deleted.
    stop();
    writer.reset();   // drains the queue and finishes the file
    opened = false;
}

bool OfflineAudioIODevice::isOpen()   { return opened; }

// Waits for the block in progress, so it must not be called from the block thread itself.
void OfflineAudioIODevice::StopBlocks()
{
    if (thread != nullptr)
    {
        thread->stopThread (10000);
        thread.reset();
    }
}

void OfflineAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    {
        const juce::ScopedLock sl (cycleLock);
        // Starting the callback that already runs changes nothing; it is neither stopped nor
        // prepared again.
        if (newCallback == callback)
            return;
    }

    stop();
    // Called before the pointer is stored, so no block can reach a callback that is not prepared
    // yet.
    newCallback->audioDeviceAboutToStart (this);

    {
        const juce::ScopedLock sl (cycleLock);
        callback = newCallback;
        // Only the engine's adapter leads to a callback that can take separate input and output
        // rates; for others the pointer stays null and the cycle uses the plain call.
        auto* adapter = dynamic_cast<EngineCallbackAdapter*> (newCallback);
        ratesCallback = adapter != nullptr ? &adapter->GetEngineCallback() : nullptr;
    }
    playing = true;

    // Stepped pacing has no thread: blocks run only when RunBlocks is called.
    if (settings.pacing != OfflineDeviceSettings::Pacing::stepped)
    {
        thread = std::make_unique<BlockThread> (*this);
        juce::Thread::RealtimeOptions options;
        options.priority = 8;
        // Fast pacing never waits, so it must not run at a real-time priority.
        if (settings.pacing != OfflineDeviceSettings::Pacing::realtime || ! thread->startRealtimeThread (options))
            thread->startThread (juce::Thread::Priority::high);
    }
}

// The callback is taken away under the lock, which waits for a cycle run by another thread, and is
// told only afterwards that the device stopped. A second stop finds no callback and tells nobody.
void OfflineAudioIODevice::stop()
{
    StopBlocks();

    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock sl (cycleLock);
        old = callback;
        callback = nullptr;
        ratesCallback = nullptr;
    }
    playing = false;

    if (old != nullptr)
        old->audioDeviceStopped();
}

bool OfflineAudioIODevice::isPlaying()                 { return playing; }
juce::String OfflineAudioIODevice::getLastError()      { return lastError; }
int OfflineAudioIODevice::getCurrentBufferSizeSamples() { return currentBufferSize; }
double OfflineAudioIODevice::getCurrentSampleRate()    { return currentRate; }
int OfflineAudioIODevice::getCurrentBitDepth()         { return 32; }
juce::BigInteger OfflineAudioIODevice::getActiveOutputChannels() const  { return activeOutputs; }
juce::BigInteger OfflineAudioIODevice::getActiveInputChannels() const   { return activeInputs; }
int OfflineAudioIODevice::getXRunCount() const noexcept { return xruns; }

int OfflineAudioIODevice::getOutputLatencyInSamples()
{
    // A negative setting means one buffer of latency; 0 is a real value and is returned as it is.
    return settings.outputLatency >= 0 ? settings.outputLatency : currentBufferSize;
}

int OfflineAudioIODevice::getInputLatencyInSamples()
{
    return settings.inputLatency >= 0 ? settings.inputLatency : GetInputBufferSize();
}

// Time as the device's output counts it, not the wall clock: 72000 frames at 48000 Hz are 1500 ms,
// however fast they ran. The step through a 64-bit integer makes a large count wrap around in 32
// bits.
juce::uint32 OfflineAudioIODevice::GetDeviceMilliseconds() const noexcept
{
    const auto rate = currentRate > 0.0 ? currentRate : settings.sampleRate;
    return (juce::uint32) (juce::int64) ((double) GetOutputFramesRun() * 1000.0 / rate);
}

// The channel is a slot among the active outputs, not a device channel; null for a bad index or
// without a memory capture.
const float* OfflineAudioIODevice::GetCapturedOutput (int channel) const
{
    return juce::isPositiveAndBelow (channel, (int) capturedOutput.size()) ? capturedOutput[(size_t) channel].data() : nullptr;
}

const float* OfflineAudioIODevice::GetCapturedInput (int channel) const
{
    return juce::isPositiveAndBelow (channel, (int) capturedInput.size()) ? capturedInput[(size_t) channel].data() : nullptr;
}

// Polls about once a millisecond and gives up after the timeout, so a device that stopped early
// returns false.
bool OfflineAudioIODevice::WaitForBlocks (juce::int64 n, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (GetBlocksRun() < n)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

int OfflineAudioIODevice::RunBlocks (int n)
{
    int ran = 0;
    // Ends early when a cycle runs no frames, so the result can be less than n.
    while (ran < n && RunCycleFromThread() > 0)
        ++ran;
    return ran;
}

int OfflineAudioIODevice::NextBlockSize() noexcept
{
    if (settings.blockPattern.empty())
        return currentBufferSize;
    // The pattern repeats: 64, 512 gives blocks of 64, 512, 64 and so on.
    const auto n = settings.blockPattern[patternIndex];
    patternIndex = (patternIndex + 1) % settings.blockPattern.size();
    return n;
}

void OfflineAudioIODevice::FillInput (int slot, int deviceChannel, juce::int64 firstFrame, int numFrames)
{
    auto* d = inputData[(size_t) slot].data();
    const auto amplitude = (float) settings.inputAmplitude;

    switch (settings.input)
    {
        case OfflineDeviceSettings::Input::silence:
            juce::FloatVectorOperations::clear (d, numFrames);
            break;

        case OfflineDeviceSettings::Input::sine:
        {
            const auto w = juce::MathConstants<double>::twoPi * settings.inputFrequency / settings.GetInputRate();
            // The phase comes from the absolute frame number, so the sine runs on without a jump
            // from block to block.
            for (int i = 0; i < numFrames; ++i)
                d[i] = (float) (settings.inputAmplitude * std::sin (w * (double) (firstFrame + i)));
            break;
        }

        case OfflineDeviceSettings::Input::noise:
        {
            auto& r = noise[(size_t) slot];
            // Maps 0..1 to -1..1 before scaling: 0.75 becomes 0.5 times the amplitude.
            for (int i = 0; i < numFrames; ++i)
                d[i] = amplitude * (r.nextFloat() * 2.0f - 1.0f);
            break;
        }

        case OfflineDeviceSettings::Input::wav:
        {
            // Device channels beyond the file's wrap around: channel 3 of a stereo file reads
            // channel 1. The jmax avoids a division by zero.
            const auto fileChannel = deviceChannel % juce::jmax (1, fileInput.getNumChannels());
            const auto length = (juce::int64) fileInput.getNumSamples();
            for (int i = 0; i < numFrames; ++i)
            {
                const auto frame = firstFrame + i;
                // Past its end the file is followed by silence; it does not loop.
                d[i] = frame < length ? fileInput.getSample (fileChannel, (int) frame) : 0.0f;
            }
            break;
        }
    }
}

void OfflineAudioIODevice::Capture (int numFrames, int numInputFrames)
{
    if (! capturedOutput.empty())
    {
        const auto done = capturedFrames.load (std::memory_order_relaxed);
        // With room for 1000 frames and 900 used, a block of 256 keeps its first 100 and counts
        // 156 as overflow. Once full, later blocks count whole.
        const auto n = juce::jmin (numFrames, captureCapacity - done);
        for (size_t c = 0; c < capturedOutput.size() && n > 0; ++c)
            std::memcpy (capturedOutput[c].data() + done, outputData[c].data(), (size_t) n * sizeof (float));
        // Published after the copy, so a reader that acquires this count also sees the samples
        // below it.
        capturedFrames.store (done + juce::jmax (0, n), std::memory_order_release);
        if (n < numFrames)
            captureOverflow += numFrames - juce::jmax (0, n);
    }

    if (writer != nullptr)
    {
        const auto queued = writer->Push (outputPointers.data(), numFrames);
        if (queued < numFrames)
            captureOverflow += numFrames - queued;
    }

    if (! capturedInput.empty())
    {
        const auto done = capturedInputFrames.load (std::memory_order_relaxed);
        // Input beyond the capacity is dropped here without adding to captureOverflow.
        const auto n = juce::jmin (numInputFrames, inputCaptureCapacity - done);
        for (size_t c = 0; c < capturedInput.size() && n > 0; ++c)
            std::memcpy (capturedInput[c].data() + done, inputData[c].data(), (size_t) n * sizeof (float));
        capturedInputFrames.store (done + juce::jmax (0, n), std::memory_order_release);
    }
}

int OfflineAudioIODevice::RunCycleFromThread()
{
    // Held for the whole block, callback included, so stop() cannot take the callback away
    // halfway.
    const juce::ScopedLock sl (cycleLock);

    if (callback == nullptr || (settings.blockLimit > 0 && GetBlocksRun() >= settings.blockLimit))
        return 0;

    const auto n = NextBlockSize();
    const auto numIn = (int) inputPointers.size();
    const auto numOut = (int) outputPointers.size();
    const bool dualRate = settings.IsDualRate();

    // Input: one output block's worth, or in dual-rate mode the input buffers that have
    // arrived by the end of this cycle.
    int inputFrames = n;
    juce::int64 framesArrived = n;
    if (dualRate)
    {
        const auto inBuffer = GetInputBufferSize();
        const auto endTime = (double) (GetOutputFramesRun() + n) / currentRate;
        // Counting from the total time avoids drift. With 512-frame blocks at 48000 Hz and
        // 512-frame input buffers at 44100 Hz, the first cycle ends at 0.92 buffers and gets
        // nothing, the second at 1.84 and gets 512 frames.
        const auto buffers = (juce::int64) std::floor (endTime * settings.inputSampleRate / inBuffer);
        framesArrived = juce::jmax ((juce::int64) 0, buffers * inBuffer - inputFramesDelivered);
        inputFrames = settings.inputDropped ? 0 : (int) juce::jmin ((juce::int64) inputCapacity, framesArrived);
    }

    if (settings.HasLoopback())
        FillLoopback (inputFrames);
    else
        for (int slot = 0; slot < numIn; ++slot)
            FillInput (slot, inputChannelIndexes[(size_t) slot], inputFramesDelivered, inputFrames);

    const auto sentinel = GetSentinel();
    // Marks each output sample, so that whatever the callback leaves untouched can be found
    // afterwards.
    for (auto* out : outputPointers)
        juce::FloatVectorOperations::fill (out, sentinel, n);

    const auto* const* inputs = inputPointers.empty() ? nullptr : inputPointers.data();
    auto* const* outputs = outputPointers.empty() ? nullptr : outputPointers.data();

    const auto started = std::chrono::steady_clock::now();
    {
        const CallbackSpan span;
        // The plain callback has one frame count for both directions, so in dual-rate mode it gets
        // no input channels.
        if (dualRate && ratesCallback != nullptr)
            ratesCallback->audioDeviceIOCallbackWithRates (inputs, numIn, inputFrames, GetInputBufferSize(),
                                                           settings.inputSampleRate, outputs, numOut, n, currentRate);
        else
            callback->audioDeviceIOCallbackWithContext (inputs, dualRate ? 0 : numIn, outputs, numOut, n, {});
    }
    const auto micros = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - started).count();
    lastCallbackMicros = micros;
    totalCallbackMicros = totalCallbackMicros + micros;

    int unwritten = 0;
    // Counts channels, not samples: one untouched sample is enough, and the break goes on to the
    // next channel.
    for (auto* out : outputPointers)
        for (int i = 0; i < n; ++i)
            if (IsSentinel (out[i]))
            {
                ++unwritten;
                break;
            }
    unwrittenLast = unwritten;
    unwrittenTotal += unwritten;

    // Both need the state of this block: KeepLoopback places it by the output count, so it must
    // run before that count moves on.
    Capture (n, inputFrames);
    KeepLoopback (n);

    // Adds what arrived rather than what was handed over, so dropped input is lost and does not
    // turn up in a later cycle.
    inputFramesDelivered += framesArrived;
    outputFrames.fetch_add (n, std::memory_order_release);
    blocksRun.fetch_add (1, std::memory_order_release);
    return n;
}

void OfflineAudioIODevice::FillLoopback (int numFrames)
{
    // Input frame t hears output frame t - D; what was not played yet (a delay shorter than the
    // block) is silence.
    const auto first = GetOutputFramesRun();
    const auto delay = (juce::int64) settings.loopbackDelay;
    const auto w = juce::MathConstants<double>::twoPi * 50.0 / currentRate;
    for (size_t slot = 0; slot < inputData.size(); ++slot)
    {
        auto* d = inputData[slot].data();
        // Inputs share the outputs in turn: with two outputs, input slot 2 hears output slot 0
        // again.
        const auto* ring = loopback.empty() ? nullptr : &loopback[slot % loopback.size()];
        auto& r = noise[slot];
        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = first + i;
            const auto source = t - delay;
            float v = 0.0f;
            // With a delay of 100 and a block starting at frame 512, input 0 hears frame 412 and
            // input 99 hears 511; from input 100 on the source is this very block, so it stays
            // silent.
            if (ring != nullptr && source >= 0 && source < first)
                v = (float) settings.loopbackGain * (*ring)[(size_t) (source % (juce::int64) ring->size())];
            if (settings.loopbackHum > 0.0)
                v += (float) (settings.loopbackHum * std::sin (w * (double) t));
            if (settings.loopbackNoise > 0.0)
                v += (float) settings.loopbackNoise * (r.nextFloat() * 2.0f - 1.0f);
            d[i] = v;
        }
    }
}

void OfflineAudioIODevice::KeepLoopback (int numFrames)
{
    const auto first = GetOutputFramesRun();
    for (size_t slot = 0; slot < loopback.size() && slot < outputData.size(); ++slot)
    {
        auto& ring = loopback[slot];
        const auto size = (juce::int64) ring.size();
        const auto* out = outputData[slot].data();
        // Uses the same absolute position modulo the ring size as FillLoopback reads. Untouched
        // samples are kept as silence, or their NaN would come back as input.
        for (int i = 0; i < numFrames; ++i)
            ring[(size_t) ((first + i) % size)] = IsSentinel (out[i]) ? 0.0f : out[i];
    }
}
