#include "engine/AudioStreamRecorder.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioThreadLog.h"

namespace
{
constexpr const char* recordingBaseName = "recorded_audio";
constexpr int streamBufferBytes = 32768;
constexpr int bitsPerSample = 24;
} // namespace

AudioStreamRecorder::AudioStreamRecorder()
{
    pickNextFile();
    if (auto* thread = GetAudioStreamRecorderThreadPool())
    {
        thread->Register (this);
        attached = true;
    }
}

AudioStreamRecorder::~AudioStreamRecorder()
{
    Detach();
}

void AudioStreamRecorder::Detach()
{
    if (attached)
        if (auto* thread = GetAudioStreamRecorderThreadPool())
            thread->Unregister (this);
    attached = false;
}

void AudioStreamRecorder::pickNextFile()
{
    const juce::File next (MakeRecordingFileName (recordingBaseName, {}));
    const juce::ScopedLock sl (fileLock);
    nextFile = next;
}

juce::File AudioStreamRecorder::GetFile() const
{
    const juce::ScopedLock sl (fileLock);
    return file;
}

void AudioStreamRecorder::Begin (int channels)
{
    if (active.load())
        return;

    halves[0] = TakeRecordingHalf();
    halves[1] = TakeRecordingHalf();
    {
        const juce::ScopedLock sl (fileLock);
        file = nextFile;
    }
    channelCount = juce::jlimit (1, 2, channels);
    writeIndex = 0;
    currentHalf = 0;
    silenceFrames = 0;
    dropLogged = false;
    callback = nullptr;
    flushPending = false;
    finishRequested = false;
    active = true;
}

void AudioStreamRecorder::Write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (! active.load() || finishRequested.load() || buffer.getNumChannels() <= 0)
        return;

    auto trySwitch = [this]
    {
        if (flushPending.load (std::memory_order_acquire))
            return false;
        currentHalf = 1 - currentHalf.load();
        writeIndex = 0;
        flushPending.store (true, std::memory_order_release);
        if (auto* thread = GetAudioStreamRecorderThreadPool())
            thread->Wake();
        return true;
    };

    for (int offset = 0; offset < count;)
    {
        auto& half = *halves[currentHalf.load()];
        if (writeIndex.load() >= half.getNumSamples() && ! trySwitch())
        {
            // The thread has not written the previous half yet: these frames have nowhere to go.
            if (! dropLogged)
                AudioThreadLog::Post (overrunLine);
            dropLogged = true;
            dropped.fetch_add (count - offset);
            return;
        }

        auto& target = *halves[currentHalf.load()];
        const auto index = writeIndex.load();
        const auto n = juce::jmin (count - offset, target.getNumSamples() - index);
        for (int c = 0; c < channelCount.load(); ++c)
            target.copyFrom (c, index, buffer, juce::jmin (c, buffer.getNumChannels() - 1), start + offset, n);
        writeIndex = index + n;
        offset += n;

        if (writeIndex.load() >= target.getNumSamples())
            trySwitch();
    }
}

void AudioStreamRecorder::Finish (AudioStreamRecorderCallback* cb, int silence)
{
    if (! active.load())
        return;
    silenceFrames = juce::jmax (0, silence);
    callback = cb;
    finishRequested.store (true, std::memory_order_release);
    if (auto* thread = GetAudioStreamRecorderThreadPool())
        thread->Wake();
}

bool AudioStreamRecorder::NeedsWork()
{
    return active.load() && (flushPending.load() || finishRequested.load());
}

void AudioStreamRecorder::writeHalf (int half, int frames)
{
    if (writer == nullptr || halves[half] == nullptr || frames <= 0)
        return;
    const float* channels[2] = { halves[half]->getReadPointer (0), halves[half]->getReadPointer (1) };
    writer->writeFromFloatArrays (channels, channelCount.load(), frames);
}

void AudioStreamRecorder::DoWork()
{
    const juce::File target = GetFile();
    if (! opened)
    {
        opened = true;
        target.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream> (target, streamBufferBytes);
        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            writer.reset (wav.createWriterFor (stream.get(), GetEngineSampleRate(), (unsigned int) channelCount.load(),
                                               bitsPerSample, {}, 0));
            if (writer != nullptr)
                stream.release();   // the writer owns it now
        }
    }

    if (flushPending.load (std::memory_order_acquire))
    {
        const auto half = 1 - currentHalf.load();
        writeHalf (half, halves[half] != nullptr ? halves[half]->getNumSamples() : 0);
        flushPending.store (false, std::memory_order_release);
    }

    if (! finishRequested.load (std::memory_order_acquire))
        return;

    if (writer != nullptr)
    {
        writeHalf (currentHalf.load(), writeIndex.load());
        juce::AudioBuffer<float> zeros (channelCount.load(), 1024);
        zeros.clear();
        for (int left = silenceFrames.load(); left > 0; left -= 1024)
            writer->writeFromAudioSampleBuffer (zeros, 0, juce::jmin (1024, left));
        writer->flush();
        writer.reset();   // closes the file

        if (auto* cb = callback.load())
            cb->OnRecordingFinished (target);
    }

    // Ready for the next take; the halves are let go here, off the audio thread.
    spent[0] = std::move (halves[0]);
    spent[1] = std::move (halves[1]);
    spent[0] = nullptr;
    spent[1] = nullptr;
    opened = false;
    {
        const juce::ScopedLock sl (fileLock);
        file = juce::File();
    }
    pickNextFile();
    finishRequested = false;
    active.store (false, std::memory_order_release);
}
