#include "engine/AudioTimeStretchRenderJob.h"

#include "app/EngineGlobals.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/ResamplerPro.h"

#include <cmath>

AudioTimeStretchRenderJob::AudioTimeStretchRenderJob (AudioMemoryPlayer& p)
    : juce::ThreadPoolJob ("AudioTimeStretchRenderJob"), player (p)
{
}

AudioTimeStretchRenderJob::~AudioTimeStretchRenderJob()
{
    signalJobShouldExit();
    if (auto* pool = GetWorkerThreadPool())
        pool->RemoveJob (this);
}

void AudioTimeStretchRenderJob::Start()
{
    if (! player.HasAudio())
        return;

    auto* pool = GetWorkerThreadPool();
    if (pool == nullptr)
    {
        Render();
        return;
    }

    {
        const juce::ScopedLock sl (stateLock);
        if (queued)
        {
            restartRequested = 1;
            return;
        }
        restartRequested = 0;
        queued = true;
    }
    pool->AddJob (this, "Time Stretching", false, false);
}

bool AudioTimeStretchRenderJob::ShouldStop() const
{
    return shouldExit() || restartRequested.load() == 1;
}

juce::ThreadPoolJob::JobStatus AudioTimeStretchRenderJob::runJob()
{
    restartRequested = 0;
    Render();

    // Under the lock, so that a change that arrives now either reruns this job or queues it anew.
    const juce::ScopedLock sl (stateLock);
    if (restartRequested.load() == 1 && ! shouldExit())
        return jobNeedsRunningAgain;
    queued = false;
    return jobHasFinished;
}

void AudioTimeStretchRenderJob::Render()
{
    const juce::ScopedLock sl (renderLock);
    if (! player.IsPreservePitch())
    {
        renderVarispeed();
        return;
    }

    // No stretcher: the source plays as it is, unstretched and at its own pitch.
    player.SetRenderedBuffer (player.GetSourceBuffer().get());
    player.SetReady (true);
}

void AudioTimeStretchRenderJob::renderVarispeed()
{
    auto source = player.GetSourceBuffer();   // held for the whole render
    if (source == nullptr)
        return;

    const bool inPool = juce::ThreadPoolJob::getCurrentThreadPoolJob() == this;
    auto stop = [&] { return inPool && ShouldStop(); };
    if (stop())
        return;

    const auto channels = player.GetChannelCount() > 1 && source->getNumChannels() > 1 ? 2 : 1;
    const auto ratio = player.IsTimeStretching() ? (double) (float) player.GetStretchRatio() : 1.0;
    const auto rate = GetEngineSampleRate();
    const auto outStep = (int) std::lround (ratio * step);
    const auto sourceFrames = source->getNumSamples();

    ResamplerPro resampler;
    resampler.Configure (channels, rate, step, ratio * rate, juce::jmax (1, outStep));

    const auto total = (int) std::lround (sourceFrames * ratio);
    RefAudioSampleBuffer::Ptr rendered = new RefAudioSampleBuffer (channels, total);
    rendered->clear();
    rendered->SetFileName (source->GetFileName());
    rendered->SetPeakData (source->GetPeakData());

    int readPosition = 0;
    for (int writePosition = 0; writePosition < total && ! stop(); writePosition += outStep)
    {
        const auto wanted = juce::jmin (outStep, total - writePosition);
        for (int rounds = 0; resampler.GetAvailable() <= wanted && rounds < 64; ++rounds)
        {
            const auto n = juce::jmin (step, sourceFrames - readPosition);
            if (n > 0)
            {
                const float* in[2] = { source->getReadPointer (0, readPosition),
                                       source->getReadPointer (channels > 1 ? 1 : 0, readPosition) };
                resampler.WriteAndProcess (in, channels, n);
                readPosition += n;
            }
            else
            {
                resampler.WriteSilence (channels);
            }
        }
        float* out[2] = { rendered->getWritePointer (0, writePosition),
                          rendered->getWritePointer (channels > 1 ? 1 : 0, writePosition) };
        resampler.Read (out, channels, wanted);
    }

    if (stop())
        return;
    player.SetRenderedBuffer (rendered.get());
    player.SetReady (true);
}
