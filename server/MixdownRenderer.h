#pragma once

#include "model/SongData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>

class AudioInterfaceProcessor;

/** Renders a song offline, faster than real time, by driving the engine's block from a job on
    the "WorkerThreadPool" while the device hears silence: the whole mix into one ".wav" (24-bit)
    or ".ogg" file (mode 1), one ".wav" file per track into a folder (mode 2), or the selected
    track (mode 3) or every track (mode 4) frozen into audio files that then play instead of the
    live processing.

    Every file is written to a fresh sibling first and replaces its target only once it is
    closed, so a failed render leaves an existing file as it was; a stop keeps what was rendered
    (the stems already finished and the partial current file) unless the render was started
    for a reference, and a freeze never switches to a file that is not complete. The output is compensated for the song's plug-in latency: L more
    frames are rendered and the first L dropped, so the file starts with the song's first frame
    and has the range's length.

    Threads: StartRender and the queries on any thread (the server calls StartRender under its
    lock); the job runs on its pool's thread and takes the server lock around each engine block
    and each change of the song, releasing it between blocks. */
class MixdownRenderer : public juce::ThreadPoolJob
{
public:
    static constexpr const char* jobName = "MixdownRendererJob";
    static constexpr double minimumTailSeconds = 4.0;
    static constexpr double maximumTailSeconds = 10.0;
    static constexpr double silenceThreshold = 0.001;
    static constexpr int accumulatorBlocks = 50;

    MixdownRenderer();
    ~MixdownRenderer() override;

    /** Queues the render and returns an empty text, or refuses it and returns why: no engine or
        song, a render already running, an unknown mode, a target that is not ".wav" or ".ogg"
        (mode 1), or a target folder that does not exist. Nothing is touched when refused.
        Without keepPartial a stopped render leaves the target as it was: a reference must
        only ever be replaced by a complete render. */
    juce::String StartRender (int mode, AudioInterfaceProcessor* engine, SongData* song, const juce::String& file,
                              double startBeat, double endBeat, int latency, bool tail, bool keepPartial = true);

    /** Stops a queued or running render and waits until it has ended. */
    void Cancel();

    /** Asks a running render to end early (as a stop from its pool does). */
    void RequestStop() { signalJobShouldExit(); }
    bool IsRendering() const noexcept { return busy.load(); }
    /** Waits until no render is queued or running; false on time-out. */
    bool WaitForEnd (int timeoutMs) const;

    /** Why the last render failed, or empty. Read once IsRendering is false. */
    juce::String GetLastError() const;
    /** The files the last render completed or kept, in order. */
    juce::StringArray GetWrittenFiles() const;
    /** Whether the last render was stopped before its end. */
    bool WasStopped() const noexcept { return stopped.load(); }

    /** Test hook, on the render thread before each engine block: 0 while tails are flushed, 1
        while rendering, with the output frame the block's kept part starts at. */
    std::function<void (int phase, juce::int64 outputFrame)> onBlock;

    JobStatus runJob() override;

private:
    bool RenderToFile (const juce::File& file, double startBeat, double endBeat, bool tail, bool useSelectedScene);
    void RenderStems();
    bool FreezeTrack (int index);
    void FreezeAllTracks();
    bool FlushTails();
    bool RenderOneBlock (juce::AudioBuffer<float>& block);
    void Yield();
    void Fail (const juce::String& text);
    void Finish();

    int mode = 1;
    SongData::Ptr song;
    AudioInterfaceProcessor* engine = nullptr;
    juce::String file;
    double startBeat = 0.0, endBeat = 0.0;
    bool tail = true, keepPartialFile = true;
    double minimumTail = minimumTailSeconds, maximumTail = maximumTailSeconds;
    double threshold = silenceThreshold;

    std::atomic<bool> busy { false }, stopped { false };
    juce::uint32 lastYield = 0;
    mutable juce::CriticalSection resultLock;
    juce::String lastError;
    juce::StringArray writtenFiles;
    juce::WaitableEvent finished { true };

    JUCE_DECLARE_NON_COPYABLE (MixdownRenderer)
};
