#pragma once

#include "plugins/InternalPreset.h"
#include "plugins/ParameterValueObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class InternalPresetList;

/** The base of every built-in processor (effects, instruments, MIDI effects and the utility
    processors): a plug-in instance the song model holds like any hosted plug-in, with a fixed
    type index, managed parameters, presets as programs, an XML state with hooks for subclasses
    and one processing lock.

    Parameters: the managed parameters (the subclass appends them in its constructor) are also
    exposed through one AudioProcessorParameter adapter each, created by NumberParameters, so a
    host reads every plug-in through getParameters().

    Threads and locks. processLock (recursive) is taken by prepareToPlay, processBlock,
    SynchronousValueChanged and NumberParameters, so a subclass sees a parameter change between
    blocks, never inside one; a parameter's own lock is only ever taken inside it. processBlock
    runs on the audio thread (or a chain-pool worker marked as such). On such a thread a
    parameter change never waits: when processLock is held by another thread, ParameterChanged
    is deferred through a preallocated per-index flag to the start of the next processBlock.
    Other threads take processLock and call ParameterChanged at once. ParameterChanged overrides
    must not allocate or wait. Presets and state are loaded off the audio thread. */
class InternalPlugin : public juce::AudioPluginInstance,
                       public ParameterValueObject::SynchronousListener,
                       public juce::ChangeBroadcaster
{
public:
    explicit InternalPlugin (const BusesProperties& buses);
    ~InternalPlugin() override;

    // The framework's virtuals.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override;
    void reset() override { resetRequested = true; }
    /** The editor comes from the creator registered for the type (EditorCreatorTable). */
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentPreset.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    // Own virtuals.
    virtual std::unique_ptr<juce::XmlElement> CreateStateXml();
    virtual void LoadStateXml (const juce::XmlElement& element);
    virtual void PreLoadState (juce::ValueTree&) {}
    virtual void PostLoadState (juce::ValueTree&) {}
    virtual void SaveExtraState (juce::ValueTree&) {}
    virtual void AddPreset (const juce::String& name, double preGain, double postGain, double wetDryMix);
    virtual int GetPluginType() const = 0;
    virtual void LoadSoundFile (const juce::String&) {}
    virtual void ParameterChanged (ParameterValueObject*) {}
    virtual void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void PrepareInternal (double sampleRate, int blockSize) = 0;

    void SynchronousValueChanged (ParameterValueObject* parameter) override;

    // State.
    juce::String GetStateTagName() const;
    void LoadStateXmlFromFile (const juce::XmlElement& element, const juce::String& file);
    void SetStateFileName (const juce::String& path);
    juce::String GetStateFileName() const;
    void LoadStateFromValueTree (juce::ValueTree& parentTree);
    void AddStateToValueTree (juce::ValueTree& parentTree);

    /** At the start of a subclass's block: takes the play head's position and advances the
        parameter automators that are on. */
    void UpdatePlayHeadInfo (int numSamples);
    const juce::AudioPlayHead::PositionInfo& GetLastPosition() const noexcept { return lastPosition; }

    // Presets (not the audio thread).
    void SelectPresetByName (const juce::String& name);
    InternalPreset::Ptr GetPreset (int index) const;
    void RemovePreset (int index);
    void RenamePreset (const juce::String& name, int index);
    void SetCurrentPresetIndex (int index) noexcept { currentPreset = index; }
    void SetPresetList (InternalPresetList* list) noexcept { presetList = list; }
    InternalPresetList* GetPresetList() const noexcept { return presetList.load(); }

    /** Writes each managed parameter's index and gives it its host adapter. */
    void NumberParameters();

    // Parameters.
    int GetNumManagedParameters() const noexcept { return parameters.size(); }
    ParameterValueObject* GetManagedParameter (int index) const noexcept { return parameters[index].get(); }
    ParameterValueObject* GetMixParameter() const noexcept { return mixParameter.get(); }

    /** What a host's normalised set does: skew removed, then the automator's base when it is
        on, else the value (mode 1). Ignored out of range. */
    void SetParameterFromHost (int index, float normalised);

    bool IsResetRequested() const noexcept { return resetRequested.load(); }
    void ClearResetRequest() noexcept { resetRequested = false; }

    static bool IsMidiEffectType (int type) noexcept { return type >= 15 && type <= 18; }

protected:
    /** Appends a managed parameter; with listen the base hears its changes. Constructors only. */
    ParameterValueObject* AddManagedParameter (ParameterValueObject::Ptr parameter, bool listen);

    /** Stops every parameter from calling this processor; derived destructors whose
        ParameterChanged uses their own members call it first. */
    void StopListeningToParameters();

    /** Runs the ParameterChanged calls the audio thread had to defer; processBlock does it
        first. Embedded processors, whose processBlock their owner never calls, do it at the
        start of their ProcessBlockInternal under their own processLock. */
    void ApplyDeferredParameterChanges();

    juce::CriticalSection processLock;

private:
    void DeferParameterChanged (ParameterValueObject* parameter) noexcept;

    ParameterValueObject::Ptr mixParameter;
    juce::ReferenceCountedArray<ParameterValueObject> parameters;
    std::atomic<InternalPresetList*> presetList { nullptr };
    std::atomic<int> currentPreset { -1 };
    std::atomic<bool> resetRequested { false };

    mutable juce::CriticalSection stateFileLock;
    juce::String stateFileName;

    juce::AudioPlayHead::PositionInfo lastPosition;

    // Deferred ParameterChanged calls, one flag per managed parameter, sized by NumberParameters.
    std::unique_ptr<std::atomic<bool>[]> deferredFlags;
    int numDeferredFlags = 0;
    std::atomic<bool> anyDeferred { false }, mixDeferred { false }, allDeferred { false };
    int numAdapters = 0;
    bool listening = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
