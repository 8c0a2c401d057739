#pragma once

#include "effects/TransportReader.h"
#include "effects/WaveGenerator.h"
#include "plugins/ParameterValueObject.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** Modulates one parameter (its target) like an LFO: once per block it moves the target around
    a fixed centre, in the target's knob-position (skewed) space, by its own generator's wave
    scaled by a Depth, at a Speed in Hz or in measures per cycle ("meas"). While the song plays
    the wave's phase is locked to the song position; while it is stopped it runs freely.

    The target owns its automator (ParameterValueObject::GetOrCreateAutomator) and saves and
    loads it with itself; processors that offer automation step it from UpdatePlayHeadInfo.

    Threads:
    - Process: the owner's audio thread, inside its processing lock. It writes the target with
      notify mode 1, so the target's synchronous listeners run there.
    - UpdateRate: the audio thread (on a tempo change) and the message thread (Speed changes,
      under the lock); the only state they share is the generator's phase increment (atomic).
    - SetEnabled, SetDepth, SetSpeed, SaveState, LoadState and the generator's settings: the
      message thread (the widgets); single-field writes that the next block picks up.
    - SetCentre: any thread (hosts and knobs through ParameterValueObject::SetAutomatorValue). */
class ParameterAutomator : public juce::ReferenceCountedObject,
                           public ParameterValueObject::AsynchronousListener,
                           public juce::ChangeBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterAutomator>;

    /** The largest forward jump of one block while locked to the song. */
    static constexpr int maximumJump = 25000;

    explicit ParameterAutomator (ParameterValueObject& target);
    ~ParameterAutomator() override;

    /** On: the centre becomes the target's present position. Off: the target returns to the
        centre (mode 1). Nothing when unchanged. */
    void SetEnabled (bool on);
    bool IsEnabled() const noexcept                     { return enabled.load(); }

    ParameterValueObject& GetTarget() const noexcept    { return target; }

    /** The un-modulated position of the target, 0..1 in skewed space. */
    float GetCentre() const noexcept                    { return centre.load(); }

    /** Takes a normalised value of the target; stores its position when it differs. */
    void SetCentre (double normalisedValue) noexcept;

    void SetDepth (float depthPercent);
    void SetSpeed (float speed);
    ParameterValueObject* GetDepthParameter() const noexcept   { return depth.get(); }
    ParameterValueObject* GetSpeedParameter() const noexcept   { return speed.get(); }

    WaveGenerator& GetWaveGenerator() noexcept          { return generator; }

    /** The target's label, else its name. */
    juce::String GetDisplayName() const;

    /** One step for a block of numSamples samples (audio thread). */
    void Process (int numSamples, juce::AudioPlayHead* playHead) noexcept;

    /** The phase increment from Speed: Hz, or measures per cycle at the song's tempo. */
    void UpdateRate() noexcept;

    /** Writes an inner "Automator" child of the given tree (Depth, Speed, the generator and
        "enabled"); LoadState reads it back, enables as saved and sends a change message. */
    void SaveState (juce::ValueTree& automatorTree) const;
    void LoadState (juce::ValueTree& automatorTree);

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    float PresentPosition() const noexcept;

    ParameterValueObject& target;
    const ParameterValueObject::Ptr depth, speed;
    WaveGenerator generator;
    TransportReader transport;

    std::atomic<float> centre { 0.0f };
    std::atomic<bool> enabled { false };
    std::atomic<bool> speedInMeasures { false };   // Speed's units are "meas"; read off the audio thread
    double lastBpm = 120.0;                          // audio thread

    juce::CriticalSection lock;                      // the Speed listener and the destructor

    JUCE_DECLARE_NON_COPYABLE (ParameterAutomator)
};
