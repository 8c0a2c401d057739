#include "engine/AudioStreamRecorder.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioThreadLog.h"
#include "platform/Log.h"

namespace
{
constexpr const char* recordingBaseName = "recorded_audio";
// Unbuffered: the writer's pieces (a few thousand frames each) go to the disk as they come, so
// a piece that does not fit (a full disk) fails at once and the header counts only what is there.
constexpr int streamBufferBytes = 0;
constexpr int bitsPerSample = 24;
constexpr int silenceChunk = 1024;
} // namespace

AudioStreamRecorder::AudioStreamRecorder (int channels)
    : file (MakeRecordingFileName (recordingBaseName, {})), channelCount (juce::jlimit (1, 2, channels))
{
    // The name is fixed now rather than on the first write, so that a take shorter than a half,
    // whose file the thread opens only after Finish, already has it when its player asks.
    halves[0] = TakeRecordingHalf();
    halves[1] = TakeRecordingHalf();
    if (auto* thread = GetAudioStreamRecorderThreadPool())
    {
        thread->Register (this);
        registered = true;
    }
}

AudioStreamRecorder::~AudioStreamRecorder()
{
    Detach();
    writer.reset();
}

void AudioStreamRecorder::Detach()
{
    if (registered)
        if (auto* thread = GetAudioStreamRecorderThreadPool())
            thread->Unregister (this);
    registered = false;
}

void AudioStreamRecorder::SetChannelCount (int channels) noexcept
{
    channelCount = juce::jlimit (1, 2, channels);
}

//==============================================================================
bool AudioStreamRecorder::switchHalves() noexcept
{
    if (flushPending.load (std::memory_order_acquire))
        return false;
    {
        const juce::ScopedLock sl (lock);
        currentHalf = 1 - currentHalf;
        writeIndex = 0;
        // The frames dropped after the full half follow it in the file as silence.
        zerosAfterFlush = droppedRun;
        flushPending.store (true, std::memory_order_release);
    }
    droppedRun = 0;
    dropping = false;
    if (auto* thread = GetAudioStreamRecorderThreadPool())
        thread->Wake();
    return true;
}

void AudioStreamRecorder::Write (const juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    // After Finish the thread owns the current half.
    if (finishRequested.load() || count <= 0 || buffer.getNumChannels() <= 0 || halves[0] == nullptr
        || halves[1] == nullptr)
        return;

    const auto channels = channelCount.load();
    for (int offset = 0; offset < count;)
    {
        auto& half = *halves[currentHalf];
        const auto size = half.getNumSamples();
        if (writeIndex >= size)
        {
            if (switchHalves())
                continue;
            // The thread has not written the previous half yet: these frames have nowhere to go.
            if (! dropping)
                AudioThreadLog::Post (overrunLine);
            dropping = true;
            dropped.fetch_add (count - offset);
            droppedRun += count - offset;
            return;
        }

        const auto n = juce::jmin (count - offset, size - writeIndex);
        for (int c = 0; c < juce::jmin (channels, half.getNumChannels()); ++c)
            half.copyFrom (c, writeIndex, buffer, juce::jmin (c, buffer.getNumChannels() - 1), start + offset, n);
        writeIndex += n;
        offset += n;

        // A full half is handed over at once; when the thread is behind, the next frame drops.
        if (writeIndex >= size)
            switchHalves();
    }
}

void AudioStreamRecorder::Finish (AudioStreamRecorderCallback* cb, int silence) noexcept
{
    if (finishRequested.load())
        return;
    silenceFrames = juce::jmax (0, silence);
    callback = cb;
    finishRequested.store (true, std::memory_order_release);
    if (auto* thread = GetAudioStreamRecorderThreadPool())
        thread->Wake();
}

//==============================================================================
bool AudioStreamRecorder::NeedsWork()
{
    return ! finished.load() && (flushPending.load() || finishRequested.load());
}

juce::String AudioStreamRecorder::GetFailure() const
{
    const juce::ScopedLock sl (failureLock);
    return failure;
}

void AudioStreamRecorder::fail (const juce::String& reason)
{
    {
        const juce::ScopedLock sl (failureLock);
        if (failed.load())
            return;
        failure = reason.isNotEmpty() ? reason : juce::String ("the file could not be written");
    }
    failed.store (true, std::memory_order_release);
}

void AudioStreamRecorder::openFile()
{
    // A file that is there already is someone else's: it is neither appended to nor replaced.
    file.getParentDirectory().createDirectory();
    juce::String reason = "a file of that name is already there";
    if (! file.exists())
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
        reason = stream->getStatus().getErrorMessage();
        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            writer.reset (wav.createWriterFor (stream.get(), GetEngineSampleRate(), (unsigned int) channelCount.load(),
                                               bitsPerSample, {}, 0));
            if (writer != nullptr)
                output = stream.release();   // the writer owns it now
            else
                reason = "no WAV writer for " + juce::String (channelCount.load()) + " channels";
        }
        if (writer == nullptr && stream != nullptr)
        {
            stream.reset();
            file.deleteFile();   // the empty file this made
        }
    }

    if (writer == nullptr)
    {
        fail (reason);
        LogLine ("AudioStreamRecorder could not open " + file.getFullPathName() + " (" + GetFailure() + "): the take is not recorded");
    }
}

void AudioStreamRecorder::noteWriteFailure()
{
    if (failed.load())
        return;
    // A write cut short by a full disk sets no error of its own.
    auto reason = output != nullptr ? output->getStatus().getErrorMessage() : juce::String();
    if (reason.isEmpty() && file.getBytesFreeOnVolume() < (juce::int64) (1 << 20))
        reason = "the disk is full";
    fail (reason);
    LogLine ("AudioStreamRecorder could not write to " + file.getFullPathName() + " (" + GetFailure() + "): the take ends there");

    // What reached the disk stays a whole file: the writer closes it with its length now.
    writer.reset();
    output = nullptr;
    partial = true;
}

void AudioStreamRecorder::writeHalf (int half, int frames)
{
    if (writer == nullptr || halves[half] == nullptr || frames <= 0)
        return;
    auto& h = *halves[half];
    const float* channels[2] = { h.getReadPointer (0), h.getReadPointer (juce::jmin (1, h.getNumChannels() - 1)) };
    if (! writer->writeFromFloatArrays (channels, channelCount.load(), juce::jmin (frames, h.getNumSamples()))
        || output->getStatus().failed())
        noteWriteFailure();
}

void AudioStreamRecorder::writeSilence (int frames)
{
    juce::AudioBuffer<float> zeros (channelCount.load(), silenceChunk);
    zeros.clear();
    for (int left = frames; left > 0 && writer != nullptr; left -= silenceChunk)
        if (! writer->writeFromAudioSampleBuffer (zeros, 0, juce::jmin (silenceChunk, left)) || output->getStatus().failed())
        {
            noteWriteFailure();
            return;
        }
}

void AudioStreamRecorder::DoWork()
{
    if (finished.load())
        return;
    if (! opened)
    {
        opened = true;
        openFile();
    }

    bool closed = false;
    {
        const juce::ScopedLock sl (lock);
        if (flushPending.load (std::memory_order_acquire))
        {
            const auto other = 1 - currentHalf;
            writeHalf (other, halves[other] != nullptr ? halves[other]->getNumSamples() : 0);
            writeSilence (zerosAfterFlush);
            flushPending.store (false, std::memory_order_release);
        }

        if (! finishRequested.load (std::memory_order_acquire))
            return;

        if (writer != nullptr)
            writeHalf (currentHalf, writeIndex);
        if (writer != nullptr)
            writeSilence (droppedRun + silenceFrames.load());
        if (writer != nullptr)
        {
            writer->flush();
            if (output->getStatus().failed())
                noteWriteFailure();
            writer.reset();   // closes the file
            output = nullptr;
        }
        closed = opened && (partial || ! failed.load());
    }

    // Only a file that exists is reported (one closed early holds the take up to the failure);
    // one that could not be opened was logged instead.
    if (closed)
        if (auto* cb = callback.load())
            cb->OnRecordingFinished (file);
    finished = true;
}
