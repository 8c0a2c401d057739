/*
 * Connects the audio device to the engine. On a device change SetDevice closes the old device and
 * starts a timer, whose callback runs OpenDevice to rebuild jacks, particles and input resampling
 * before the new device starts. Device cycles enter through RunCycle, which takes the callback
 * lock or leaves silence, and reach ProcessBlock: input becomes particles, the engine takes a
 * step, and the resulting particles are copied to the outputs. The suspended flag, the count of
 * running blocks and the callback lock together keep a rebuild and a block apart, so the order in
 * which they are set and tested matters.
 */
#include "engine/AudioInterfaceProcessor.h"

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/DriverControl.h"
#include "engine/EngineClock.h"
#include "engine/EngineHost.h"
#include "engine/OfflineAudioIODeviceType.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "platform/Log.h"
#include "platform/Threading.h"

#include <chrono>
#include <thread>

namespace
{
// A negative low gives an empty set, meaning no channels. A high below low is raised to low: (2,
// 3) sets bits 2 and 3, while (2, 0) sets bit 2 alone.
juce::BigInteger channelSet (int low, int high)
{
    juce::BigInteger set;
    if (low >= 0)
        set.setRange (low, juce::jmax (low, high) - low + 1, true);
    return set;
}

// Must follow the same rules as channelSet, since OpenDevice uses the count and the set for the
// same channels: (2, 3) gives 2, (2, 0) gives 1, (-1, 5) gives 0.
int channelCount (int low, int high)
{
    return low >= 0 ? juce::jmax (low, high) - low + 1 : 0;
}

void clearOutputs (float* const* outputs, int numOutputs, int numSamples)
{
    if (outputs == nullptr || numSamples <= 0)
        return;
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

// Counts a block for as long as it runs. The destructor lowers the counter on every early return
// of ProcessBlock, without which WaitForBlocksToEnd would never finish.
struct BlockScope
{
    explicit BlockScope (std::atomic<int>& c) noexcept : counter (c)  { ++counter; }
    ~BlockScope() noexcept                                              { --counter; }
    std::atomic<int>& counter;
};
}

//==============================================================================
/** JUCE's device types ("ALSA", "JACK"), then the offline type; TINDERBOLT_AUDIO_DEVICE_TYPES
    (type names separated by commas) keeps only the types it names. */
class AudioInterfaceProcessor::DeviceManager : public juce::AudioDeviceManager
{
public:
    // Null when the environment variable has filtered the offline type out.
    OfflineAudioIODeviceType* GetOfflineType()
    {
        for (auto* type : getAvailableDeviceTypes())
            if (auto* offline = dynamic_cast<OfflineAudioIODeviceType*> (type))
                return offline;
        return nullptr;
    }

    /** The types this manager would create, for callers that list devices without opening one. */
    static void CreateTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        // A temporary manager is enough, because the types are handed to the caller's array and
        // opening a device is not involved. The environment filter applies here too.
        DeviceManager().createAudioDeviceTypes (types);
    }

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        juce::OwnedArray<juce::AudioIODeviceType> all;
        juce::AudioDeviceManager::createAudioDeviceTypes (all);
        all.add (new OfflineAudioIODeviceType (OfflineAudioIODeviceType::SettingsFromEnvironment()));

        // "ALSA, JACK" becomes two trimmed names. An unset variable, or one holding only commas
        // and spaces, leaves the list empty, which keeps every type.
        auto wanted = juce::StringArray::fromTokens (
            juce::SystemStats::getEnvironmentVariable (deviceTypesVariable, {}), ",", "");
        wanted.trim();
        wanted.removeEmptyStrings();

        // Leaving a type out before it scans keeps its system (a JACK server's files, ALSA's
        // configuration) out of the program entirely.
        while (! all.isEmpty())
        {
            // Taking from the front keeps the original order. The pointer owns the type meanwhile,
            // so one that is not wanted is deleted at the end of the turn.
            std::unique_ptr<juce::AudioIODeviceType> type (all.removeAndReturn (0));
            if (wanted.isEmpty() || wanted.contains (type->getTypeName()))
                types.add (type.release());
        }
    }
};

//==============================================================================
AudioInterfaceProcessor::AudioInterfaceProcessor()
    : deviceManager (std::make_unique<DeviceManager>()), toneBuffer (1, maxBlockSize)
{
    SetNumMidiInputs (1);
    testTone.setFrequency (440.0);
    testTone.setAmplitude (0.5f);
}

AudioInterfaceProcessor::~AudioInterfaceProcessor()
{
    // The timer goes first, as its callback could otherwise open a device again during the
    // teardown. The recording is stopped after the device, when no more device blocks can add to
    // it.
    stopTimer();
    Stop();
    CloseDevice();
    CloseDriverControl();
    StopLiveStreamRecording();
    // The last recording's file is completed before its player goes.
    for (int i = 0; i < 200 && ! IsLiveStreamFileWritten(); ++i)
        juce::Thread::sleep (10);
}

//==============================================================================
void AudioInterfaceProcessor::StartLiveStreamRecording()
{
    // A quick way out without the lock. The test of liveStream under the lock below is the one
    // that decides when two starts meet.
    if (liveStreamRecording.load())
        return;

    // Made here, so that the blocks only append: the recorder with its halves is ready.
    juce::ReferenceCountedObjectPtr<AudioStreamPlayer> player (new AudioStreamPlayer());
    player->PrepareRecorder();
    player->StartRecording (2);

    // Declared outside the locked scope, so that a player whose last reference is dropped here is
    // destroyed after the lock is released and does not cost the device a cycle.
    juce::ReferenceCountedObjectPtr<AudioStreamPlayer> finished;
    {
        const juce::ScopedLock sl (callbackLock);
        if (liveStream != nullptr)
            return;
        liveStream = player;
        liveStreamRecording = true;
        // The previous recording's player goes once its file is complete; a new start waits no
        // longer for it (its recorder finishes on its own).
        if (finishedLiveStream != nullptr && finishedLiveStream->IsRecordingWritten())
            finished = std::move (finishedLiveStream);
    }
}

void AudioInterfaceProcessor::StopLiveStreamRecording()
{
    // Both outlive the locked scope for the same reason as in StartLiveStreamRecording: destroying
    // a player must not lengthen the time the lock is held.
    juce::ReferenceCountedObjectPtr<AudioStreamPlayer> stopped, released;
    {
        const juce::ScopedLock sl (callbackLock);
        stopped = std::move (liveStream);
        liveStreamRecording = false;
        // Makes a second stop harmless: the destructor and audioDeviceStopped may both come here,
        // and only the call that finds a running player goes on to replace finishedLiveStream.
        if (stopped == nullptr)
            return;
        stopped->StopRecording (stopped->GetRecordedFrames(), 0);
        released = std::move (finishedLiveStream);
        // The player is kept after the stop because its file may still be being written;
        // IsLiveStreamFileWritten asks it, and GetLiveStreamFile takes the file name from it.
        finishedLiveStream = stopped;
    }
}

// A running recording takes precedence over the last stopped one. Before the first recording the
// result is an empty File.
juce::File AudioInterfaceProcessor::GetLiveStreamFile() const
{
    const juce::ScopedLock sl (callbackLock);
    if (liveStream != nullptr)
        return liveStream->GetRecordingFile();
    return finishedLiveStream != nullptr ? finishedLiveStream->GetFile() : juce::File();
}

// Answers for the most recently stopped recording only: true when there is none, and a recording
// still running is not considered.
bool AudioInterfaceProcessor::IsLiveStreamFileWritten() const
{
    const juce::ScopedLock sl (callbackLock);
    return finishedLiveStream == nullptr || finishedLiveStream->IsRecordingWritten();
}

bool AudioInterfaceProcessor::IsLiveStreamBehind() const
{
    const juce::ScopedLock sl (callbackLock);
    return liveStream != nullptr && liveStream->IsRecordingBehind();
}

void AudioInterfaceProcessor::recordLiveStream (float* const* outputs, int numOut, int numSamples) noexcept
{
    // Under the callback lock (RunCycle): the player cannot go meanwhile.
    if (liveStream == nullptr || outputs == nullptr || numOut < 1 || outputs[0] == nullptr || numSamples <= 0)
        return;
    // Without a usable second output the block is recorded as mono. The buffer made next only
    // refers to the device's memory and copies nothing, so it is valid just for this call.
    const int channels = numOut >= 2 && outputs[1] != nullptr ? 2 : 1;
    juce::AudioBuffer<float> view (outputs, channels, numSamples);
    liveStream->RecordBlock ({ &view, 0, numSamples });
}

void AudioInterfaceProcessor::CreateDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    DeviceManager::CreateTypes (types);
}

// OpenDevice closes a device again when its type is not named here, even if the device itself
// opened.
bool AudioInterfaceProcessor::IsAcceptedDeviceType (const juce::String& typeName)
{
    return typeName == "ALSA" || typeName == "JACK" || typeName == OfflineAudioIODeviceType::defaultTypeName;
}

juce::AudioDeviceManager& AudioInterfaceProcessor::GetDeviceManager() noexcept  { return *deviceManager; }
juce::AudioIODevice* AudioInterfaceProcessor::GetCurrentDevice()                { return deviceManager->getCurrentAudioDevice(); }
OfflineAudioIODeviceType* AudioInterfaceProcessor::GetOfflineDeviceType()       { return deviceManager->GetOfflineType(); }

//==============================================================================
void AudioInterfaceProcessor::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Waits for a block in progress to end.
    const juce::ScopedLock sl (callbackLock);
}

void AudioInterfaceProcessor::audioDeviceStopped()
{
    // StopLiveStreamRecording takes this lock again, which works because a juce::CriticalSection
    // may be re-entered by its owner. Holding it throughout keeps a block from running between the
    // stop and the release of the particles.
    const juce::ScopedLock sl (callbackLock);
    StopLiveStreamRecording();
    ReleaseAllParticles();
}

void AudioInterfaceProcessor::audioDeviceError (const juce::String& message)
{
    LogLine (message);
}

void AudioInterfaceProcessor::Start()
{
    TB_ASSERT_MESSAGE_THREAD;
    const juce::ScopedLock sl (callbackLock);
    LogLine ("AudioInterfaceProcessor start");

    if (auto* device = GetCurrentDevice(); device != nullptr && device->isOpen())
    {
        // Zero channels is how PrepareInputResampling marks a device that needs no rate
        // conversion. The thread is started before the device, so the first cycle can already
        // queue its input instead of converting it.
        if (resampler.GetNumChannels() > 0)
            resampler.StartStreamThread();
        device->start (&adapter);
        // Taken from the device rather than assumed, since a start can fail; while the flag is
        // false ProcessBlock gives silence.
        deviceRunning = device->isPlaying();
    }
}

void AudioInterfaceProcessor::Stop()
{
    resampler.StopStreamThread (1000);
    if (auto* device = GetCurrentDevice())
    {
        // Cleared before the stop, so a block that still arrives while the device winds down takes
        // the silent branch of ProcessBlock.
        deviceRunning = false;
        device->stop();
    }
}

void AudioInterfaceProcessor::CloseDevice()
{
    deviceRunning = false;
    deviceManager->closeAudioDevice();
}

// Asks the device itself, whereas deviceRunning holds what was last noted at a start, stop or
// close.
bool AudioInterfaceProcessor::IsDeviceRunning()
{
    auto* device = GetCurrentDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

//==============================================================================
void AudioInterfaceProcessor::ReopenDevice()
{
    auto& o = GetOptions();
    SetDevice (o.audio_device_name.Get(), o.input_channel_low, o.input_channel_high, o.output_channel_low,
               o.output_channel_high, o.audio_device_buffer_size);
}

// Only closes the old device and notes the request; the opening follows from the timer. A second
// call before the timer fires restarts it with the newer values, so the earlier request is never
// opened. An empty name closes the device and opens none.
void AudioInterfaceProcessor::SetDevice (const juce::String& name, int inputLow, int inputHigh, int outputLow,
                                         int outputHigh, int size)
{
    TB_ASSERT_MESSAGE_THREAD;

    const auto inputs = channelSet (inputLow, inputHigh);
    const auto outputs = channelSet (outputLow, outputHigh);

    // Nothing is done when the open device already matches. A size of zero or less accepts
    // whatever size is in use, so asking for size 0 does not restart a device running at 512.
    if (auto* device = GetCurrentDevice())
        if (device->isOpen() && device->getName() == name && device->getActiveInputChannels() == inputs
            && device->getActiveOutputChannels() == outputs
            && (size <= 0 || device->getCurrentBufferSizeSamples() == size))
            return;

    // Set before the close, so that a block waiting in LockServerUnlessSuspended gives up and the
    // close does not wait for it for ever.
    suspended = true;
    if (GetCurrentDevice() != nullptr)
        CloseDevice();

    // The name is saved empty until timerCallback has seen the new device open. If the program
    // ends during the opening, the stored options therefore name no device.
    GetOptions().audio_device_name = juce::String();
    SaveOptions();

    if (name.isEmpty())
    {
        stopTimer();
        deviceName = {};
        return;
    }

    deviceName = name;
    inputChannelLow = inputLow;
    inputChannelHigh = juce::jmax (inputLow, inputHigh);
    outputChannelLow = outputLow;
    outputChannelHigh = juce::jmax (outputLow, outputHigh);
    bufferSize = size;
    startTimer (openDelayMs);
}

void AudioInterfaceProcessor::timerCallback()
{
    if (auto* device = GetCurrentDevice(); device != nullptr && device->isPlaying())
        return;

    // One attempt per request: the timer is stopped below whether the device opened or not, and
    // after a failure the stored name stays empty.
    if (OpenDevice())
    {
        if (auto* device = GetCurrentDevice(); device != nullptr && device->isOpen())
        {
            // The device stays open in this case, but ProcessBlock answers every block above
            // maxBlockSize with silence, so the server is told.
            if (GetEngineBlockSize() > maxBlockSize)
                if (auto host = GetEngineHost())
                    host->CallServer (EngineIds::DT_GLOBAL, EngineIds::DF_ASIO_BUFFER_TOO_BIG, true, 1);

            GetOptions().audio_device_name = device->getName();
            SaveOptions();
        }
    }

    stopTimer();
}

// Returns only if new blocks are kept out, so suspended must be true first. Calling it from inside
// a block would never return, as that block is itself counted.
void AudioInterfaceProcessor::WaitForBlocksToEnd() const
{
    while (blocksInProgress.load() > 0)
        juce::Thread::sleep (1);
}

bool AudioInterfaceProcessor::OpenDevice()
{
    TB_ASSERT_MESSAGE_THREAD;

    // Stays set during the whole opening. ProcessBlock tests it after counting itself, so a block
    // either sees the flag and ends or is seen by WaitForBlocksToEnd.
    suspended = true;
    numInputs = channelCount (inputChannelLow, inputChannelHigh);
    numOutputs = channelCount (outputChannelLow, outputChannelHigh);
    const auto inputs = channelSet (inputChannelLow, inputChannelHigh);
    const auto outputs = channelSet (outputChannelLow, outputChannelHigh);

    // The work sits in a lambda so that each of its returns, failures included, passes the single
    // line below that clears suspended.
    const auto open = [&]() -> bool
    {
        if (deviceName.isEmpty())
            return false;

        if (deviceName == DriverControl::propertyLogDriverName)
        {
            OpenDriverControl();
            CloseDriverControl();
        }

        // The first type that lists the name wins. It must be made current before initialise,
        // which looks for the name among the devices of the current type.
        for (auto* type : deviceManager->getAvailableDeviceTypes())
        {
            type->scanForDevices();
            if (type->getDeviceNames (false).contains (deviceName))
            {
                deviceManager->setCurrentAudioDeviceType (type->getTypeName(), false);
                break;
            }
        }

        // A non-empty result is the error text. Only channel counts can be given here; the exact
        // channels follow in the second open below.
        if (deviceManager->initialise (numInputs, numOutputs, nullptr, false, deviceName).isNotEmpty())
            return false;

        auto* type = deviceManager->getCurrentDeviceTypeObject();
        const auto typeName = type != nullptr ? type->getTypeName() : juce::String();
        auto* device = GetCurrentDevice();

        // JUCE falls back to a default device when nothing matches the name: that is not the
        // device asked for.
        if (device == nullptr || ! IsAcceptedDeviceType (typeName) || device->getName() != deviceName)
        {
            CloseDevice();
            return false;
        }

        const auto windowsAudio = typeName == "Windows Audio";
        const auto rate = device->getCurrentSampleRate();
        LogLine (juce::String::formatted ("Audio BEFORE device started : sample rate %2.1f block size %d", rate,
                                          device->getCurrentBufferSizeSamples()));

        // Zero or less means the device's own size. The value is stored back, so the latency, the
        // options and the log below use the real number.
        if (bufferSize <= 0)
            bufferSize = device->getCurrentBufferSizeSamples();

        // Opened again with the precise channel sets: for inputs 2 to 3 the count given above was
        // just 2, which does not say which two.
        device->open (inputs, outputs, rate, bufferSize);
        if (! device->isOpen())
        {
            CloseDevice();
            return false;
        }

        // Held until the device has started. Cycles coming through RunCycle only try this lock, so
        // they give silence instead of touching half-built jacks; blocks that call ProcessBlock
        // directly do not take it and are covered by the counter.
        const juce::ScopedLock sl (callbackLock);

        // Nothing may use the jacks or the particles while they are rebuilt: suspended keeps new
        // blocks out, and any block of any caller still running is waited for.
        WaitForBlocksToEnd();

        auto& o = GetOptions();
        // For any type but "Windows Audio" the latency is taken as two buffers, so a buffer of 512
        // samples gives 1024.
        o.audio_recording_latency_samples = windowsAudio ? device->getInputLatencyInSamples() + device->getOutputLatencyInSamples()
                                                         : 2 * bufferSize;
        o.audio_device_name = deviceName;
        o.input_channel_low = inputChannelLow;
        o.input_channel_high = inputChannelHigh;
        o.output_channel_low = outputChannelLow;
        o.output_channel_high = outputChannelHigh;
        o.audio_device_buffer_size = bufferSize;

        SetEngineBlockSize (device->getCurrentBufferSizeSamples());
        SetEngineSampleRate (device->getCurrentSampleRate());
        SetDeviceNotWindowsAudio (! windowsAudio);

        // Particles are released while the old jacks still exist, then the jack counts change, and
        // only then is the pool rebuilt for the new counts and block size.
        ReleaseAllParticles();
        SetNumAudioInputs (numInputs);
        SetNumAudioOutputs (numOutputs);
        GetAudioParticlePool().Rebuild();

        inputChannelNames = device->getInputChannelNames();
        outputChannelNames = device->getOutputChannelNames();

        testTone.prepareToPlay (GetEngineBlockSize(), GetEngineSampleRate());
        testTone.setFrequency (440.0);
        testTone.setAmplitude (0.5f);

        // Must come before the start: it allocates the resampling buffers, which the audio thread
        // would otherwise have to do in its first cycle.
        PrepareInputResampling (*device, GetEngineBlockSize());

        device->start (&adapter);
        deviceRunning = device->isPlaying();

        LogLine (juce::String::formatted ("Audio device started : sample rate %2.1f block size %d", rate, bufferSize));

        if (auto host = GetEngineHost())
            host->NotifyGui (EngineIds::DT_AUDIO_OUTPUT_DEVICE, EngineIds::DF_LOAD);
        return true;
    };

    const auto result = open();
    // Cleared after a failure too. By then the lambda has released the callback lock, so the next
    // cycle can run the engine.
    suspended = false;
    return result;
}

void AudioInterfaceProcessor::PrepareInputResampling (juce::AudioIODevice& device, int blockSize)
{
    // The stream thread works on the resampler, so it has to be down before Configure changes the
    // shape.
    resampler.StopStreamThread (1000);

    auto* offline = dynamic_cast<OfflineAudioIODevice*> (&device);
    const auto channels = device.getActiveInputChannels().countNumberOfSetBits();

    if (offline == nullptr || ! offline->IsDualRate() || channels == 0)
    {
        // Zero channels records that no conversion is needed; Start tests this before it starts
        // the stream thread.
        resampler.Configure (0, 1.0, 1, 1.0, 1);
        return;
    }

    // Configured here from the rates the device announces, so that the audio thread only
    // queues samples; the callback reconfigures only when the shape it sees differs.
    resampler.Configure (channels, offline->GetInputSampleRate(), offline->GetInputBufferSize(),
                         device.getCurrentSampleRate(), blockSize);
    // Sized for at least maxBlockSize, so that a later, larger block within the limit finds enough
    // room and the audio thread does not allocate.
    EnsureResampledInput (channels, juce::jmax (blockSize, maxBlockSize));
    resampler.StartStreamThread();
}

// Gives each channel room for two blocks, the most RatesCycle reads in one cycle: 512 samples need
// a capacity of 1024. Neither the channel count nor the capacity ever shrinks, so changing between
// shapes settles without further allocation.
void AudioInterfaceProcessor::EnsureResampledInput (int channels, int numSamples)
{
    if ((int) resampledInput.size() >= channels && resampledCapacity >= 2 * numSamples)
        return;

    resampledCapacity = juce::jmax (resampledCapacity, 2 * numSamples);
    resampledInput.assign ((size_t) juce::jmax (channels, (int) resampledInput.size()),
                           std::vector<float> ((size_t) resampledCapacity, 0.0f));
    // The vectors were assigned anew and may have moved, so the old pointers cannot be kept.
    resampledPointers.clear();
    for (auto& c : resampledInput)
        resampledPointers.push_back (c.data());
}

//==============================================================================
template <typename Body>
void AudioInterfaceProcessor::RunCycle (float* const* outputs, int numOut, int numSamples, Body&& body)
{
    const ScopedAudioThreadMarker audioThread;

    // A cycle the engine does not run is still a silent one.
    if (suspended)
    {
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    // Only tried, because the audio thread must not wait for a thread that is changing the device.
    // If the lock is taken, this cycle is silent. When obtained, it is held for the whole body,
    // which recordLiveStream and SetEngineBypassed rely on.
    const juce::ScopedTryLock sl (callbackLock);
    if (! sl.isLocked())
    {
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    body();
}

void AudioInterfaceProcessor::audioDeviceIOCallbackWithRates (const float* const* inputs, int numIn, int numInSamples,
                                                              int inputBufferSize, double inputRate,
                                                              float* const* outputs, int numOut, int numOutSamples,
                                                              double outputRate)
{
    RunCycle (outputs, numOut, numOutSamples, [&] { RatesCycle (inputs, numIn, numInSamples, inputBufferSize, inputRate,
                                                                outputs, numOut, numOutSamples, outputRate); });
}

void AudioInterfaceProcessor::RatesCycle (const float* const* inputs, int numIn, int numInSamples, int inputBufferSize,
                                          double inputRate, float* const* outputs, int numOut, int numOutSamples,
                                          double outputRate)
{
    // With equal rates the input fits the output block as it is, and the resampler is left out.
    if (inputRate == outputRate)
    {
        ProcessBlock (inputs, numIn, numInSamples, outputs, numOut, numOutSamples, false);
        return;
    }

    // Without usable input the engine still runs, just with no input. An oversized block also goes
    // this way, so that ProcessBlock can report it, and the division by numOutSamples below never
    // meets a zero.
    if (inputs == nullptr || numIn <= 0 || numOutSamples <= 0 || numOutSamples > maxBlockSize)
    {
        ProcessBlock (nullptr, 0, 0, outputs, numOut, numOutSamples, false);
        return;
    }

    // A shape the opening did not announce: reconfigure here (this allocates, once).
    if (resampler.GetNumChannels() < numIn)
        resampler.Configure (numIn, inputRate, juce::jmax (1, inputBufferSize), outputRate, numOutSamples);
    EnsureResampledInput (numIn, numOutSamples);

    if (numInSamples > 0)
    {
        // With the stream thread running the samples are only queued for it; otherwise they are
        // converted here, on the audio thread.
        if (resampler.IsStreaming())
            resampler.Write (inputs, numIn, numInSamples);
        else
            resampler.WriteAndProcess (inputs, numIn, numInSamples);
    }

    // Every channel delivers the same count, so none is fed stale samples or falls behind.
    auto n = juce::jmin (2, resampler.GetMinAvailable (numIn) / numOutSamples) * numOutSamples;
    // Only whole blocks are read, two at most. With 1300 samples ready and a block of 512, n is
    // 1024 and 276 stay for the next cycle; with 400 ready n is 0 and the engine runs without
    // input. Taking up to two lets a backlog shrink again.
    if (n > 0 && ! resampler.Read (resampledPointers.data(), numIn, n))
        n = 0;

    ProcessBlock (resampledPointers.data(), numIn, n, outputs, numOut, numOutSamples, false);
}

void AudioInterfaceProcessor::audioDeviceIOCallback (const float* const* inputs, int numIn, float* const* outputs,
                                                     int numOut, int numSamples)
{
    RunCycle (outputs, numOut, numSamples,
              [&] { ProcessBlock (inputs, numIn, numSamples, outputs, numOut, numSamples, false); });
}

// On true the caller owns the server lock and must unlock it; on false it holds nothing. The host
// must exist, which ProcessBlock checks beforehand. The first 64 failed attempts only yield, later
// ones sleep 100 microseconds each.
bool AudioInterfaceProcessor::LockServerUnlessSuspended()
{
    auto host = GetEngineHost();
    // A device change may hold the server lock while it stops the device, which waits for this
    // block: give the block up once the engine is suspended instead of waiting for ever. A
    // longer hold is waited out in short sleeps rather than by spinning a core.
    for (int attempt = 0; ! host->TryLockServer(); ++attempt)
    {
        if (suspended)
            return false;
        if (attempt < 64)
            juce::Thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

void AudioInterfaceProcessor::ProcessBlock (const float* const* inputs, int numIn, int numInSamples,
                                            float* const* outputs, int numOut, int numSamples, bool calledByRenderer)
{
    // Counted before suspended is read. In the other order a block could pass the test, not yet be
    // counted, and run into a device change that believes no block is left.
    const BlockScope scope (blocksInProgress);
    VUJack::BeginBlock();

    if (suspended)
    {
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    // An active calibration takes the whole block: the engine does not run and calibration alone
    // fills the outputs.
    if (calibration.IsActive())
    {
        calibration.ProcessDeviceBlock (inputs, numIn, numInSamples, outputs, numOut, numSamples);
        return;
    }

    // Bypassing silences the device only; a renderer's blocks still reach the engine.
    if (bypassed && ! calledByRenderer)
    {
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    auto host = GetEngineHost();

    if (numSamples > maxBlockSize)
    {
        if (host)
            host->CallServer (EngineIds::DT_GLOBAL, EngineIds::DF_ASIO_BUFFER_TOO_BIG, true, 1);
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    if (! host)
    {
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    host->StartCpuLoadMeasurement();

    // A renderer's call neither takes nor releases the server lock. On failure the load
    // measurement begun above is still ended, so the two calls stay paired.
    if (! calledByRenderer && ! LockServerUnlessSuspended())
    {
        host->EndCpuLoadMeasurement();
        clearOutputs (outputs, numOut, numSamples);
        return;
    }

    if (IsLoadedAsRewireDevice() || deviceRunning)
    {
        // Set first, because InputParticles cuts its input by the engine's block size. The input
        // must be placed before the engine step, and the outputs are read after it.
        SetEngineBlockSize (numSamples);
        InputParticles (inputs, numIn, numInSamples);
        host->RunEngineStep (*this);
        OutputCopy (outputs, numOut, numSamples);

        if (numSamples >= 1 && numOut >= 1)
            host->ForwardToLiveStream (outputs, numOut, numSamples);

        // Comes after the live stream is forwarded, so the tone is not in what was forwarded, but
        // before the recording, which does contain it.
        TestTone (outputs, numOut, numSamples);
        if (! calledByRenderer)
            recordLiveStream (outputs, numOut, numSamples);
        host->CallProcessInstances();
    }
    else
    {
        clearOutputs (outputs, numOut, numSamples);
    }

    if (! calledByRenderer)
        host->UnlockServer();
    host->EndCpuLoadMeasurement();
}

void AudioInterfaceProcessor::InputParticles (const float* const* inputs, int numIn, int numInSamples)
{
    // Input may be longer than a block, as after resampling. It is cut into block-sized particles
    // appended to the first: 1200 samples at a block of 512 become pieces of 512, 512 and 176.
    const auto block = GetEngineBlockSize();
    if (inputs == nullptr || numInSamples <= 0 || block <= 0)
        return;

    for (int i = 0; i < juce::jmin (GetNumAudioInputs(), numIn); ++i)
    {
        const auto* channel = inputs[i];
        if (channel == nullptr)
            continue;

        auto* first = AcquireAudioParticleWithSamples (channel, juce::jmin (block, numInSamples));
        if (first == nullptr)
            continue;

        bool complete = true;
        for (int offset = block; offset < numInSamples; offset += block)
        {
            auto* piece = AcquireAudioParticleWithSamples (channel + offset, juce::jmin (numInSamples - offset, block));
            if (piece == nullptr)
            {
                complete = false;
                break;
            }
            first->Append (piece);
        }

        // When a piece could not be had, the channel goes without input for this block rather than
        // passing on a shortened chain.
        if (! complete)
        {
            ReleaseParticle (first);
            continue;
        }

        if (auto* meters = GetVUMeterMaster(); meters != nullptr && ! IsApplicationClosing())
        {
            const auto level = (float) first->GetLevel();
            meters->SetLevels (EngineIds::DT_GLOBAL, EngineIds::DF_AUDIO_INPUT_VU, -1, level, level);
        }

        PutAudioInput (first, i);
    }
}

void AudioInterfaceProcessor::OutputCopy (float* const* outputs, int numOut, int numSamples)
{
    const auto jacks = GetNumAudioOutputs();

    // Runs over all jacks, even those beyond the device's outputs, so that their particles are
    // taken and released and none is left for the next block.
    for (int i = 0; i < jacks; ++i)
    {
        auto* particle = TakeAudioOutput (i);
        auto* out = (outputs != nullptr && i < numOut) ? outputs[i] : nullptr;

        if (out != nullptr)
        {
            if (particle != nullptr)
            {
                const juce::ScopedLock sl (outputLock);
                // A particle of another length gives what overlaps, then silence.
                const auto n = juce::jmin (particle->GetNumSamples(), numSamples);
                // A particle of 256 samples in a block of 512 fills the first half and leaves 256
                // zeros; a longer one is cut at the block's end.
                juce::FloatVectorOperations::copy (out, particle->GetBuffer().getReadPointer (0), n);
                if (n < numSamples)
                    juce::FloatVectorOperations::clear (out + n, numSamples - n);

                if (auto* meters = GetVUMeterMaster(); meters != nullptr && ! IsApplicationClosing())
                {
                    const auto level = (float) particle->GetLevel();
                    meters->SetLevels (EngineIds::DT_GLOBAL, EngineIds::DF_AUDIO_OUTPUT_VU, -1, level, level);
                }
            }
            else
            {
                juce::FloatVectorOperations::clear (out, numSamples);
            }
        }

        ReleaseParticle (particle);
    }

    // Outputs without a jack are cleared as well, because nothing else in this step writes to
    // them.
    for (int i = jacks; outputs != nullptr && i < numOut; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
}

void AudioInterfaceProcessor::TestTone (float* const* outputs, int numOut, int numSamples)
{
    if (! testToneOn || outputs == nullptr)
        return;

    // Rendered once, then copied to every channel: no per-block buffer over the channels.
    const auto n = juce::jmin (numSamples, toneBuffer.getNumSamples());
    testTone.getNextAudioBlock (juce::AudioSourceChannelInfo (&toneBuffer, 0, n));

    // The exchange takes the flag down as it reads it, so only the first block of a tone fades in.
    if (testToneFadeInPending.exchange (false))
        toneBuffer.applyGainRamp (0, 0, n, 0.0f, 1.0f);

    // The signed difference stays right when the millisecond counter wraps: with an end of 5 and a
    // current time of 4294967290 it is -11, so the tone is not yet over.
    if ((juce::int32) (GetEngineMilliseconds() - testToneEnd.load()) > 0)
    {
        // The last block fades from full level to zero, which avoids a click, and arms the fade-in
        // for the next tone.
        toneBuffer.applyGainRamp (0, 0, n, 1.0f, 0.0f);
        testToneOn = false;
        testToneFadeInPending = true;
    }

    // The tone replaces the engine's output instead of being mixed into it.
    for (int i = 0; i < numOut; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::copy (outputs[i], toneBuffer.getReadPointer (0), n);
}

//==============================================================================
void AudioInterfaceProcessor::SetEngineBypassed (bool shouldBeBypassed)
{
    bool changed;
    {
        const juce::ScopedLock sl (outputLock);
        // The exchange returns the old value, so setting the same state again skips the wait
        // below.
        changed = bypassed.exchange (shouldBeBypassed) != shouldBeBypassed;
    }

    if (changed)
    {
        // The caller is held for at least 100 ms after a real change. The lock taken next is empty
        // on purpose: obtaining it proves that the block which held it has ended.
        juce::Thread::sleep (100);
        // A device block that began before the switch holds the callback lock until it ends.
        const juce::ScopedLock sl (callbackLock);
    }
}

void AudioInterfaceProcessor::PlayTestTone()
{
    // The end is set before the flag; otherwise a block could see the tone on with an old end time
    // and fade it out at once. Calling this during a tone moves the end to 1000 ms from now
    // without a new fade-in.
    testToneEnd = GetEngineMilliseconds() + 1000;
    testToneOn = true;
}

juce::String AudioInterfaceProcessor::GetInputChannelName (int index) const
{
    // A juce::StringArray gives an empty string for an index outside its range, so such a channel
    // gets a numbered name too: index 0 becomes "Input 1".
    const auto name = inputChannelNames[index];
    return name.isNotEmpty() ? name : juce::String::formatted ("Input %d", index + 1);
}

juce::String AudioInterfaceProcessor::GetOutputChannelName (int index) const
{
    const auto name = outputChannelNames[index];
    return name.isNotEmpty() ? name : juce::String::formatted ("Output %d", index + 1);
}

int AudioInterfaceProcessor::GetNumBufferSizes()
{
    auto* device = GetCurrentDevice();
    return device != nullptr ? device->getAvailableBufferSizes().size() : 0;
}

// A negative index asks for the size in use, others for an entry of the device's list. The result
// is 0 without a device or past the end of the list.
int AudioInterfaceProcessor::GetBufferSize (int index)
{
    auto* device = GetCurrentDevice();
    if (device == nullptr)
        return 0;
    if (index < 0)
        return device->getCurrentBufferSizeSamples();
    const auto sizes = device->getAvailableBufferSizes();
    return juce::isPositiveAndBelow (index, sizes.size()) ? sizes[index] : 0;
}
