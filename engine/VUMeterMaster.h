#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

/** The one collector between the audio side and the meters. The audio side posts levels and
    waveform points keyed by a server address (data type, function, index); every 40 ms the
    message thread copies what was collected out, clears it and hands the copy to each
    registered Callback (the level meters and wave scrollers of the toolkit).

    Nothing on the posting side allocates: the entries come from a pool made at construction
    (a key beyond it is counted and dropped) and each entry keeps its points in a fixed buffer
    (points beyond it are counted and dropped). The lock guards the live entries only; it is
    held for a post or for one copy-out, never while a callback runs, so a producer never waits
    behind a view. */
class VUMeterMaster : private juce::Timer
{
public:
    using WavePair = std::pair<float, float>;   // (min, max)

    static constexpr int maxEntries = 256;
    static constexpr int maxPointsPerEntry = 256;   // per 40 ms pass
    static constexpr int updateIntervalMs = 40;

    struct Entry
    {
        int dataType = 0, function = 0, index = 0;
        double left = 0.0, right = 0.0;
        int numPoints = 0;
        std::array<WavePair, maxPointsPerEntry> points {};
    };

    /** Told on the message thread once per pass, without the master's lock held. */
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void UpdateFromMaster (VUMeterMaster& master) = 0;
    };

    VUMeterMaster();
    ~VUMeterMaster() override;

    /** Raises the entry's levels to max(stored, |left|) and max(stored, |right|), taking a free
        slot for a new key. Audio side, any thread; never allocates. */
    void SetLevels (int dataType, int function, int index, double left, double right) noexcept;

    /** One block's waveform points of a recording track, on (DT_TRACK, DF_AUDIO_OUTPUT_VU,
        index): raises the levels from each point and appends the merged point. The right list
        may be shorter (its missing points are (0, 0)). Audio side, any thread. */
    void AddWaveformPoints (int index, const std::vector<WavePair>& left, const std::vector<WavePair>& right) noexcept;

    /** Message thread; each callback is held once, and may unregister itself or others from
        inside a pass. */
    void RegisterCallback (Callback* callback);
    void UnregisterCallback (Callback* callback);

    /** The entry handed out by the current pass (what the callbacks read), or null. Message thread. */
    const Entry* FindEntry (int dataType, int function, int index) const;

    /** A copy of what is collected now, not yet handed out (a zero entry for an unknown key).
        Any thread. */
    Entry GetLevels (int dataType, int function, int index) const;

    /** Starts (any thread) and stops (message thread) the 40 ms pass. Tests drive RunPass by hand. */
    void Start();
    void Stop();
    /** One pass: copy out and clear under the lock, then tell every callback in registration order. */
    void RunPass();

    int GetDroppedKeys() const noexcept   { return droppedKeys.load(); }
    int GetDroppedPoints() const noexcept { return droppedPoints.load(); }
    /** True while a pass holds the master's lock (for the checks that callbacks run without it). */
    bool IsPassLocked() const noexcept { return passLocked.load(); }

private:
    void timerCallback() override { RunPass(); }
    Entry* FindOrCreateLocked (int dataType, int function, int index) noexcept;

    mutable juce::SpinLock lock;   // guards live and numLive
    std::vector<Entry> live;       // sized at construction; the first numLive are in use
    int numLive = 0;

    std::vector<Entry> handedOut;  // message thread: the last pass's copy
    int numHandedOut = 0;

    juce::Array<Callback*> callbacks;   // message thread
    int passPosition = -1;              // the callback a pass is telling, or -1

    std::atomic<int> droppedKeys { 0 }, droppedPoints { 0 };
    std::atomic<bool> passLocked { false };
};

/** The program's meter master; may be null. */
VUMeterMaster* GetVUMeterMaster() noexcept;
void SetVUMeterMaster (VUMeterMaster* master) noexcept;
