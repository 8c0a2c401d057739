/*
 * Runs one plug-in slot: it creates a built-in or external instance, puts it into the slot, and
 * saves, restores, copies or freezes it. A new instance goes through Prepare, which does the slow
 * work without the server lock, then through SwapIn, which exchanges it under that lock, and the
 * old one is let go after the lock is released. Instances sit in reference-counted holders, so
 * CopyFrom can let two slots share one while DuplicatePluginFrom makes a second. Gains and bypass
 * are atomics kept by the slot itself and outlive a change of instance. Creation overwrites some
 * settings, so code that restores a slot creates first and sets them afterwards.
 */
#include "model/StreamProcessorData.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "instruments/DrumSampler.h"
#include "model/ModelRegistration.h"
#include "model/RackXmlNames.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Log.h"
#include "platform/Threading.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "plugins/PluginProcessInstance.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// Selectors start at 1: 0 is the owner value of an instance nobody has claimed.
std::atomic<int> nextInstanceSelector { 1 };

// A linear factor of about -5 dB (20 * log10 (0.56) = -5.04). CreatePlugin sets it for external
// instruments, replacing whatever gain the slot had.
constexpr double kExternalInstrumentPostGain = 0.56;
constexpr const char* kMissingSuffix = " is Missing";

// The framework's copy assignment hands a null pointer to memcpy for an empty block.
void assignBlock (juce::MemoryBlock& destination, const juce::MemoryBlock& source)
{
    if (source.isEmpty())
        destination.reset();
    else
        destination = source;
}

// Gives an empty block for empty text as well as for text that cannot be decoded, so callers need
// a single isEmpty test.
juce::MemoryBlock decodeBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    // A failed decode can leave a block that is sized and partly filled; the reset keeps such a
    // fragment from being handed to a plug-in as its state.
    if (text.isNotEmpty() && ! block.fromBase64Encoding (text))
        block.reset();
    return block;
}

// One filled field is enough. WriteXml uses this to leave out the description element for a slot
// that was never given a plug-in.
bool hasDescription (const juce::PluginDescription& d)
{
    return d.name.isNotEmpty() || d.fileOrIdentifier.isNotEmpty() || d.pluginFormatName.isNotEmpty();
}

// The comparison is exact, case included. Built-in formats do not come through here: CreatePlugin
// sets formatBuiltIn for them itself. An unknown name does not stop the loading.
int formatKindOf (const juce::String& formatName)
{
    if (formatName == "VST")
        return StreamProcessorData::formatVst;
    if (formatName == "VST3")
        return StreamProcessorData::formatVst3;
    if (formatName == "AudioUnit")
        return StreamProcessorData::formatAudioUnit;
    return StreamProcessorData::formatUnknown;
}

// Built-in instruments whose files name a slot of another kind.
bool isInstrumentType (int type)
{
    return type == typeDrums || type == typeRorozivEdar || type == typeVoridovEvavo || type == typeVizaradUrizevid;
}
} // namespace

/** What a slot reads of an instance on the audio thread, worked out before the swap. */
struct StreamProcessorData::Prepared
{
    // audioOutputs is not taken from the instance: Prepare leaves it at 2 and puts the real
    // channel count into outputs. A plug-in with 16 output channels gives audioOutputs 2 and
    // outputs 16.
    int midiInputs = 0, midiOutputs = 0, audioInputs = 0, audioOutputs = 2;
    int inputs = 0, outputs = 0;
    // SwapIn swaps these values and the buffer with those of the slot. The old ones come back in
    // this struct and are freed with it in the caller, after the lock is gone.
    std::vector<float> values;
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    bool blockCcs = true, guru = false;
};

// The atomic increment gives slots built on different threads different selectors, which they use
// to claim and release a shared holder.
StreamProcessorData::StreamProcessorData (int type)
    : processorType (type), dataType (DT_STREAM_PROCESSOR), instanceSelector (nextInstanceSelector++)
{
    // A slot may make any built-in effect, and a drum pad's chain any time: both are there first.
    RegisterModelClasses();
    SetOwnerKind (DT_STREAM_PROCESSOR);
    // Reserved here so that filling the list up to maxInputChannels entries needs no allocation
    // later.
    inputParticles.reserve ((size_t) maxInputChannels);
    midiBuffer.ensureSize ((size_t) defaultMidiBufferBytes);
}

StreamProcessorData::~StreamProcessorData()
{
    // Jobs count the slot, so none is queued any more.
    jassert (pendingJobs.load() == 0);

    // Other slots may share the holder and keep the instance alive after this slot is gone, so the
    // listener has to be removed or the instance would call a dead object.
    if (plugin != nullptr)
    {
        if (auto* instance = plugin->Get())
            instance->removeListener (this);
        plugin->RemoveSlot();
        plugin->ReleaseOwner (instanceSelector);
    }
    // An external instance goes to the message thread with its holder's last reference.
    PostRelease (std::move (plugin));
}

//==================================================================================================
// Model object.

int StreamProcessorData::GetDataType() const { return DT_STREAM_PROCESSOR; }

// The order of the tests matters. A frozen slot has no instance, so it must be answered before the
// missing test, which would turn a description named "Echo" into "Echo is Missing". After that the
// slot's own name wins over the holder's display name, then comes the file name and last the
// plug-in's own name.
juce::String StreamProcessorData::GetName() const
{
    if (frozen)
        return frozenName;

    if (plugin == nullptr || plugin->Get() == nullptr)
        return description.name + kMissingSuffix;

    if (name.isNotEmpty())
        return name;

    const auto remembered = plugin->GetDisplayName();
    if (remembered.isNotEmpty())
        return remembered;

    // The source may be an identifier rather than a path, and juce::File expects an absolute one,
    // so that is tested before a File is built.
    const auto file = plugin->GetSourceFile();
    if (juce::File::isAbsolutePath (file) && juce::File (file).exists())
        return juce::File (file).getFileNameWithoutExtension();

    return plugin->Get()->getName();
}

void StreamProcessorData::SetProperty (int function, int index, const ServerValue& value)
{
    switch (function)
    {
        // GetProperty converts back with the same 0.8 and -50.0. Change them in both places, or a
        // control jumps when its value is read back.
        case DF_POST_GAIN:        SetPostGain (PositionToGain (value.GetDouble(), 0.8, -50.0)); break;
        case DF_PRE_GAIN:         SetPreGain (PositionToGain (value.GetDouble(), 0.8, -50.0)); break;
        case DF_WET_DRY_MIX:      SetWetDryMix (value.GetDouble()); break;
        // Both set the bypass flag as given: a true DF_ACTIVE bypasses, like DF_BYPASS.
        case DF_BYPASS:
        case DF_ACTIVE:           SetBypass (value.GetBool()); break;
        case DF_PLUGIN_PARAMETER: SetParameterValue (index, (float) value.GetDouble()); break;
        case DF_NEXT_ITEM:        NextProgram(); break;
        case DF_PREVIOUS_ITEM:    PreviousProgram(); break;
        default: break;
    }

    NotifyGui (DT_STREAM_PROCESSOR, function);
    // The value is recorded as it arrived. For the two gains that is the control position and not
    // the gain factor, so it can go through SetProperty again unchanged.
    RecordAutomation (this, DT_STREAM_PROCESSOR, function, value.GetDouble(), index);
}

ServerValue StreamProcessorData::GetProperty (int function, int index)
{
    switch (function)
    {
        case DF_POST_GAIN:        return ServerValue::FromDouble (GainToPosition (GetPostGain(), 0.8, -50.0));
        case DF_PRE_GAIN:         return ServerValue::FromDouble (GainToPosition (GetPreGain(), 0.8, -50.0));
        case DF_WET_DRY_MIX:      return ServerValue::FromDouble (GetWetDryMix());
        case DF_BYPASS:
        case DF_ACTIVE:           return ServerValue::FromBool (GetBypass());
        case DF_PLUGIN_PARAMETER: return ServerValue::FromFloat (GetParameterValue (index));
        default:                  return {};
    }
}

//==================================================================================================
// Settings.

void StreamProcessorData::SetPreGain (double gain)
{
    // Stored before the lock is taken: a SwapIn running at the same time either picks up the new
    // value for its jacks or is followed by the call below, so the gain is not lost.
    preGain.store (gain);
    const ScopedServerLock sl; // the jacks are rebuilt only under this lock
    ioBox.SetAudioInputGains (gain);
}

void StreamProcessorData::SetPostGain (double gain)
{
    postGain.store (gain);
    const ScopedServerLock sl;
    ioBox.SetAudioOutputGains (gain);
}

void StreamProcessorData::SetBypass (bool on)
{
    // Setting the state that already holds must not flush notes or start the ramp again.
    if (bypass.load() == on)
        return;

    if (on)
    {
        // Held notes are flushed while the slot still counts as active, before the flag below
        // changes.
        const ScopedServerLock sl;
        ioBox.FlushHeldNotes (true);
    }

    // The ramp code goes first, so a thread that sees the new bypass flag also finds the ramp that
    // belongs to it.
    bypassRamp.store (on ? 1 : 2);
    bypass.store (on);
}

void StreamProcessorData::SetShowEditorPreference (int preference)
{
    // Zero is taken only if the plug-in has an editor; other values are stored without a check.
    if (preference != 0 || HasEditor())
        showEditorPreference = preference;
}

//==================================================================================================
// Queries.

InternalPlugin* StreamProcessorData::GetInternalPlugin() const noexcept
{
    // Both tests are needed: formatKind keeps its value after ReleasePlugin, so it may still say
    // built-in when the slot is empty.
    return formatKind == formatBuiltIn && plugin != nullptr ? plugin->GetInternalPlugin() : nullptr;
}

int StreamProcessorData::GetInternalPluginType() const
{
    auto* internal = GetInternalPlugin();
    return internal != nullptr ? internal->GetPluginType() : -1;
}

DrumSampler* StreamProcessorData::GetDrumSampler() const noexcept
{
    auto* internal = GetInternalPlugin();
    return internal != nullptr && internal->GetPluginType() == typeDrums ? dynamic_cast<DrumSampler*> (internal) : nullptr;
}

juce::String StreamProcessorData::GetDrumKitFile() const
{
    return GetDrumSampler() != nullptr ? drumKitPath : juce::String();
}

bool StreamProcessorData::HasSamePlugin (const StreamProcessorData* other) const noexcept
{
    // Compares holders, not descriptions: two slots with separate instances of one plug-in differ,
    // while a slot and its CopyFrom copy match. Two empty slots do not count as the same.
    return other != nullptr && plugin != nullptr && plugin == other->plugin;
}

bool StreamProcessorData::MatchesPluginId (const juce::String& text) const
{
    auto* instance = GetPlugin();
    // The id is the address of the instance as decimal text. It is meaningful within one run of
    // the program and changes when the instance is created anew.
    return instance != nullptr && text == juce::String ((juce::pointer_sized_uint) instance);
}

bool StreamProcessorData::IsPlugin (const void* instance) const noexcept
{
    return instance != nullptr && instance == GetPlugin();
}

juce::String StreamProcessorData::GetPluginFile() const
{
    if (plugin == nullptr)
        return {};

    const auto& file = plugin->GetSourceFile();
    // A path whose file has since been moved or deleted gives an empty string, which makes
    // GetPluginFileName fall back to storedName.
    return juce::File::isAbsolutePath (file) && juce::File (file).exists() ? file : juce::String();
}

juce::String StreamProcessorData::GetPluginFileName() const
{
    const auto file = GetPluginFile();
    return file.isNotEmpty() ? juce::File (file).getFileNameWithoutExtension() : storedName;
}

int StreamProcessorData::GetLatencySamples() const
{
    auto* instance = GetPlugin();
    return instance != nullptr ? instance->getLatencySamples() : 0;
}

void StreamProcessorData::GetCurrentProgramStateInformation (juce::MemoryBlock& data)
{
    if (auto* instance = GetPlugin())
        instance->getCurrentProgramStateInformation (data);
}

void StreamProcessorData::SetCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    if (auto* instance = GetPlugin())
        instance->setCurrentProgramStateInformation (data, sizeInBytes);
}

//==================================================================================================
// Plug-in life.

std::unique_ptr<juce::AudioPluginInstance> StreamProcessorData::CreateExternalInstance (const juce::PluginDescription& d)
{
    // A file may come from anywhere (the store, another device): only plug-ins the list knows
    // and allows are loaded into the program.
    if (! IsPluginAllowedByList (d.pluginFormatName, d.fileOrIdentifier))
    {
        LogLine (d.name + " (" + d.fileOrIdentifier + ") is not an allowed plug-in of the list; not loaded");
        return nullptr;
    }

    juce::String error;
    // Waits for the creation, up to creationTimeoutMs. A failure or a timeout shows as a null
    // instance, which CreatePlugin turns into a missing plug-in.
    auto instance = CreatePluginInstanceFromAnyThread (d, GetEngineSampleRate(), GetEngineBlockSize(), creationTimeoutMs, error);
    if (instance == nullptr)
        LogLine (d.name + " could not be loaded: " + error);
    return instance;
}

// Builds the instance, restores any frozen state into it and attaches it. On failure the old
// instance is released too, so the slot never goes on playing a plug-in that its description no
// longer names. The result tells whether an instance was made; fromJob has no influence.
bool StreamProcessorData::CreatePlugin (const juce::PluginDescription& d, int notifyDataType, int type,
                                        bool refreshContainer, bool fromJob)
{
    jassert (! IsAudioThread());
    juce::ignoreUnused (fromJob);

    // Stays false for the whole creation and is set again at the end even if it failed. It means
    // that no creation is under way here, not that there is an instance.
    ready.store (false);
    processorType = type;
    // Unfreeze and ReadXml pass this very member as d, so description must not be cleared or
    // changed before the last use of d.
    description = d;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    const bool builtIn = IsInternalPluginFormatName (d.pluginFormatName);

    if (! builtIn)
    {
        formatKind = formatKindOf (d.pluginFormatName);
        const auto& path = d.fileOrIdentifier;
        const bool fileExists = juce::File::isAbsolutePath (path) && juce::File (path).exists();
        // A 64-bit process cannot load a 32-bit DLL, so such a file goes into a container process
        // whatever the option says. fileExists is tested first, so IsDll32Bit is asked about
        // existing files only.
        const bool inContainer = GetOptions().load_plugins_into_separate_process.load() || (fileExists && IsDll32Bit (path));

        instance = inContainer ? PluginProcessInstance::Create (d) : CreateExternalInstance (d);
        // Done before AttachPlugin, so the audio thread does not get the instance with its
        // start-up sound first.
        if (instance != nullptr)
            ApplyFrozenState (instance.get());
    }
    else if (auto internal = CreateInternalPluginByDescription (d, &playHead, true))
    {
        formatKind = formatBuiltIn;
        internal->SetStateFileName (songFolder);
        ApplyPresetGains (internal.get());
        ApplyFrozenState (internal.get());
        instance = std::move (internal);
    }

    const bool created = instance != nullptr;
    if (created)
        AttachPlugin (new PluginInstanceHolder (std::move (instance), d.fileOrIdentifier));
    else if (plugin != nullptr)
        ReleasePlugin(); // the old instance goes; the slot is missing now

    // Overwrites the gain of the slot. Callers with a gain to keep set it after this call, as
    // Unfreeze, DuplicatePluginFrom and ReadXml do.
    if (! builtIn && type == instrument)
        SetPostGain (kExternalInstrumentPostGain);
    // Must follow AttachPlugin, because SwapIn stores the setting looked up for the plug-in file
    // and would undo this.
    if (type == midiEffect)
        blockCcs.store (false);

    SetShowEditorPreference (showEditorPreference);

    if (refreshContainer)
        if (auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin()))
            process->OpenContainerEditor();

    // Set before the notification, so that whoever reacts to it does not find the slot still
    // loading.
    ready.store (true);
    NotifyGui (notifyDataType, DF_ADD);

    if (showEditorAfterLoad)
        CallServer (notifyDataType, DF_SHOW_PLUGIN_EDITOR, {}, ServerValue::FromBool (true), {});

    return created;
}

bool StreamProcessorData::IsPluginProcessRunning() const noexcept
{
    auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin());
    return process != nullptr && process->IsActive() && ! process->IsDead();
}

bool StreamProcessorData::IsProcessInstanceFlagged() const noexcept
{
    auto* process = dynamic_cast<PluginProcessInstance*> (GetPlugin());
    return process != nullptr && process->IsDead();
}

// The slot takes over the type and description at once, while the instance is left to a queued
// job. The job carries its own copy of the description, so a later change of the slot does not
// alter it.
void StreamProcessorData::RequestCreatePlugin (const juce::PluginDescription& d, int type, bool forDrumSoundChain,
                                               bool showEditor)
{
    processorType = type;
    dataType = forDrumSoundChain ? DT_DRUM_SOUND_STREAM_PROCESSOR : DT_STREAM_PROCESSOR;
    showEditorAfterLoad = showEditor;
    description = d;

    JobArguments arguments;
    arguments.description = d;
    QueueJob (jobCreatePlugin, "Loading " + d.name, std::move (arguments));
}

// Collects in prepared what SwapIn needs and changes the instance but not the slot, so it can run
// without the lock while the old plug-in still plays. A holder that is null or empty leaves the
// defaults.
void StreamProcessorData::Prepare (PluginInstanceHolder* holder, Prepared& prepared, bool callPrepare)
{
    auto* instance = holder != nullptr ? holder->Get() : nullptr;
    if (instance == nullptr)
        return;

    instance->setPlayHead (&playHead);
    const int blockSize = GetEngineBlockSize();
    // Skipped for an instance that comes from another slot: it may be playing there, and preparing
    // it again could disturb it.
    if (callPrepare)
        instance->prepareToPlay (GetEngineSampleRate(), blockSize);

    prepared.midiInputs = instance->acceptsMidi() ? 1 : 0;
    prepared.midiOutputs = instance->producesMidi() ? 1 : 0;
    prepared.inputs = instance->getTotalNumInputChannels();
    prepared.outputs = instance->getTotalNumOutputChannels();
    prepared.audioInputs = prepared.inputs;

    // Pushed in the plug-in's order, so a position in the list is the parameter's index.
    for (auto* parameter : instance->getParameters())
        prepared.values.push_back (parameter->getValue());

    // processBlock works in place, so one buffer has to hold the larger side: 2 inputs and 6
    // outputs need 6 channels. A plug-in without audio channels, such as a pure MIDI effect, gets
    // no buffer.
    const int channels = juce::jmax (prepared.inputs, prepared.outputs);
    if (channels >= 1 && blockSize >= 1)
        prepared.buffer = std::make_unique<juce::AudioBuffer<float>> (channels, blockSize);

    prepared.blockCcs = GetPluginBlockCcs (holder->GetSourceFile());
    // One plug-in is singled out by the exact name it reports; SwapIn carries the result over to
    // midiChannel9Blocked.
    prepared.guru = instance->getName() == "Guru";
}

// Takes the old holder out and puts the new one in within one lock, so a block sees either the old
// plug-in with its buffer and channel counts or the new one with its own. Nothing slow belongs
// inside the lock.
void StreamProcessorData::SwapIn (PluginInstanceHolder::Ptr holder, Prepared& prepared)
{
    if (holder != nullptr && holder->Get() == nullptr)
        holder = nullptr; // a holder without an instance leaves the slot without one

    // Declared outside the locked block: if this is the last reference, the plug-in must not be
    // destroyed while the audio thread waits for the lock.
    PluginInstanceHolder::Ptr old;
    {
        // No block runs while the server lock is held: the audio thread holds it for the whole
        // block, and a chain job runs only while the audio thread waits inside it.
        const ScopedServerLock sl;

        old = std::move (plugin);
        if (old != nullptr)
        {
            // The old holder is signed off completely before the new one is signed on. That order
            // also works when both are the same holder, which would otherwise lose its listener
            // and owner again.
            if (auto* instance = old->Get())
                instance->removeListener (this);
            old->RemoveSlot();
            old->ReleaseOwner (instanceSelector);
        }

        plugin = std::move (holder);
        if (plugin != nullptr)
        {
            plugin->AddSlot();
            plugin->ClaimOwner (instanceSelector);
            plugin->Get()->addListener (this);

            ioBox.SetNumMidiInputs (prepared.midiInputs);
            ioBox.SetNumMidiOutputs (prepared.midiOutputs);
            ioBox.SetNumAudioInputs (prepared.audioInputs);
            ioBox.SetNumAudioOutputs (prepared.audioOutputs);
            // The gains follow the jack counts, so that jacks added just now get the slot's gain
            // as well. They are read under the lock to catch a change made since Prepare.
            ioBox.SetAudioInputGains (preGain.load());
            ioBox.SetAudioOutputGains (postGain.load());

            parameterValues.swap (prepared.values);
            processBuffer.swap (prepared.buffer);
            pluginInputs = prepared.inputs;
            pluginOutputs = prepared.outputs;
            blockCcs.store (prepared.blockCcs);
            midiChannel9Blocked = prepared.guru;
            // Set once more because another slot sharing the instance may have put in its own play
            // head since Prepare.
            plugin->Get()->setPlayHead (&playHead);
        }
        else
        {
            // The jacks, parameter values and buffer stay as they were; zero channel counts are
            // what marks the slot as having no plug-in audio.
            pluginInputs = pluginOutputs = 0;
        }
    }

    PostRelease (std::move (old));
}

void StreamProcessorData::PostRelease (PluginInstanceHolder::Ptr holder)
{
    if (holder == nullptr)
        return;

    // The holder deletes an external instance on the message thread by itself; a built-in one
    // is released here unless this is the audio thread, which never frees.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Returning is itself the release: holder is a by-value parameter, so its reference ends with
    // this call. Without a message manager there is no queue to post to, so that case ends here
    // too.
    if (mm == nullptr || mm->isThisTheMessageThread() || ! IsAudioThread())
        return;

    // The lambda body is empty because the work lies in its destruction: the captured reference is
    // dropped on the message thread.
    juce::MessageManager::callAsync ([h = std::move (holder)] {});
}

// For a newly made instance, which has to be prepared for the sample rate and block size before it
// may play.
void StreamProcessorData::AttachPlugin (PluginInstanceHolder::Ptr holder)
{
    Prepared prepared;
    Prepare (holder.get(), prepared, true);
    SwapIn (std::move (holder), prepared);
}

// For a holder taken from another slot, as in CopyFrom; the instance there is already prepared.
void StreamProcessorData::SetPlugin (PluginInstanceHolder::Ptr holder)
{
    Prepared prepared;
    Prepare (holder.get(), prepared, false);
    SwapIn (std::move (holder), prepared);
}

// The description and formatKind stay, so the empty slot can still name its plug-in and save it.
void StreamProcessorData::ReleasePlugin()
{
    Prepared none;
    SwapIn (nullptr, none);
}

// The old instance goes first, so a failed creation leaves the slot empty. formatKind is set
// before the attach because GetInternalPlugin depends on it.
void StreamProcessorData::CreateDrumSampler()
{
    ReleasePlugin();
    if (auto sampler = CreateInternalPlugin (typeDrums, &playHead, false))
    {
        formatKind = formatBuiltIn;
        AttachPlugin (new PluginInstanceHolder (std::move (sampler), {}));
    }
}

void StreamProcessorData::SaveDescription (juce::PluginDescription& out) const
{
    if (auto* instance = GetPlugin())
    {
        instance->fillInPluginDescription (out);
        return;
    }
    // Without an instance the last known description stands in, which lets a missing or frozen
    // plug-in be duplicated or saved.
    out = description;
}

void StreamProcessorData::Freeze()
{
    if (frozen)
        return;

    // Description, program, state and name must all be read while the instance lives. The name in
    // particular has to come before the release, which would make it "is Missing", and before
    // frozen is set, since GetName then returns frozenName itself. A slot without an instance is
    // just marked.
    if (auto* instance = GetPlugin())
    {
        // The frozen sample list of a drum sampler comes with the built-in instruments.
        SaveDescription (description);
        frozenProgram = instance->getCurrentProgram();
        frozenState.reset();
        instance->getStateInformation (frozenState);
        frozenName = GetName();

        NotifyGui (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
        ReleasePlugin();
    }

    frozen = true;
}

void StreamProcessorData::RequestUnfreeze()
{
    if (! frozen)
        return;

    // Otherwise a request left over from an earlier load would open the editor when the slot is
    // unfrozen.
    showEditorAfterLoad = false;
    QueueJob (jobUnfreeze, "Unfreezing Plugin", {});
}

void StreamProcessorData::Unfreeze()
{
    if (! frozen)
        return;

    frozenDrumSamples.clear();
    // The user's gain stays: unfreezing is not the creation of a new instrument.
    const double keptPostGain = postGain.load();
    CreatePlugin (description, dataType, processorType, true, false);
    SetPostGain (keptPostGain);
    // Cleared after the creation, so that GetName goes on giving the frozen name while the plug-in
    // loads and not the missing one.
    frozen = false;
    NotifyGui (DT_TRACK, DF_FREEZE);
}

// Called for each new instance, and does nothing unless a frozen state is waiting. The state is
// used up here, so a plug-in created later in this slot does not receive it.
void StreamProcessorData::ApplyFrozenState (juce::AudioPluginInstance* instance)
{
    if (instance == nullptr || frozenState.isEmpty())
        return;

    instance->setPlayHead (&playHead);
    // The program goes first, since choosing one may replace the parameters that the state then
    // restores. A value of -1 means no program was kept.
    if (frozenProgram >= 0)
        SetProgram (instance, frozenProgram);
    frozenProgram = -1;
    instance->setStateInformation (frozenState.getData(), (int) frozenState.getSize());
    frozenState.reset();
}

// Shares the plug-in: both slots then hold the same instance, and a parameter changed through one
// is heard in the other. DuplicatePluginFrom is the way to an independent copy.
void StreamProcessorData::CopyFrom (const StreamProcessorData* other)
{
    if (other == nullptr || other == this)
        return;

    CopyListFrom (other);
    songFolder = other->songFolder;
    formatKind = other->formatKind;
    description = other->description;
    missingProgramIndex = other->missingProgramIndex;
    storedName = other->storedName;
    dataType = other->dataType;

    // Has to come before the settings below, because SwapIn overwrites blockCcs and
    // parameterValues with what it prepared.
    SetPlugin (other->plugin);

    blockCcs.store (other->blockCcs.load());
    delayCompensation = other->delayCompensation;
    bypass.store (other->bypass.load());
    bypassRamp.store (other->bypassRamp.load());
    lastParameter.store (other->lastParameter.load());
    {
        const ScopedServerLock sl;
        // Assigning may move the storage of the vector, so no block may run meanwhile.
        parameterValues = other->parameterValues;
    }
    SetWetDryMix (other->GetWetDryMix());
    SetPreGain (other->GetPreGain());
    SetPostGain (other->GetPostGain());
    processorType = other->processorType;
    showEditorPreference = other->showEditorPreference;
    assignBlock (stateBlock, other->stateBlock);

    // A copy of a frozen slot stays frozen with everything it needs to come back.
    frozen = other->frozen;
    frozenProgram = other->frozenProgram;
    assignBlock (frozenState, other->frozenState);
    frozenName = other->frozenName;
    frozenDrumSamples = other->frozenDrumSamples;

    // With an instance the live program and state replace the copied ones, which may be older.
    if (auto* instance = GetPlugin())
    {
        programIndex.store (instance->getCurrentProgram());
        stateBlock.reset();
        instance->getStateInformation (stateBlock);
    }
    else
    {
        programIndex.store (other->programIndex.load());
    }

    selectedChild = other->selectedChild;
    ready.store (other->ready.load());
}

// With create set, makes a second instance and carries the settings and state over. Without it
// just the process buffer is allocated. Returns false if the other object is no stream processor
// or the plug-in cannot be created, in which case the settings are not copied.
bool StreamProcessorData::DuplicatePluginFrom (ServerObject* otherObject, bool create)
{
    if (! create)
    {
        AllocateProcessBuffer();
        return true;
    }

    auto* other = dynamic_cast<StreamProcessorData*> (otherObject);
    if (other == nullptr)
        return false;

    juce::PluginDescription d;
    other->SaveDescription (d);
    if (! CreatePlugin (d, dataType, other->processorType, false, true))
        return false;

    SetName (other->name, false);
    SetDescription (other->GetDescription());
    selectedChild = other->selectedChild;
    SetColour (other->GetColour());
    SetBypass (other->GetBypass());
    processorType = other->processorType;
    showEditorPreference = other->showEditorPreference;
    // Selected before the state is loaded further down: choosing a program afterwards could
    // replace the restored sound.
    SelectProgram (other->programIndex.load());
    SetWetDryMix (other->GetWetDryMix());
    SetPreGain (other->GetPreGain());
    SetPostGain (other->GetPostGain());

    auto* instance = GetPlugin();
    // A built-in plug-in is copied through its state element, an external one through its opaque
    // state block.
    if (auto* internal = GetInternalPlugin())
    {
        if (auto* source = other->GetInternalPlugin())
            if (auto state = source->CreateStateXml())
                internal->LoadStateXml (*state);
    }
    else if (instance != nullptr)
    {
        juce::MemoryBlock state = other->stateBlock;
        if (state.isEmpty())
            if (auto* source = other->GetPlugin())
                source->getStateInformation (state);
        if (! state.isEmpty())
            instance->setStateInformation (state.getData(), (int) state.getSize());
    }
    return true;
}

namespace
{
/** A VST3 plug-in has no state of its own for the current program (the framework hosts none):
    its whole state is what a preset holds there. */
bool hasProgramState (const juce::AudioPluginInstance& instance)
{
    return instance.getPluginDescription().pluginFormatName != "VST3";
}
}

void StreamProcessorData::LoadFxp (const juce::File& file)
{
    juce::MemoryBlock data;
    // Without an instance the file is not read at all, and an unreadable file leaves the plug-in
    // as it was.
    if (auto* instance = GetPlugin(); instance != nullptr && file.loadFileAsData (data))
    {
        if (hasProgramState (*instance))
            instance->setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
        else
            instance->setStateInformation (data.getData(), (int) data.getSize());
    }
}

void StreamProcessorData::LoadFxb (const juce::File& file)
{
    juce::MemoryBlock data;
    if (auto* instance = GetPlugin(); instance != nullptr && file.loadFileAsData (data))
        instance->setStateInformation (data.getData(), (int) data.getSize());
}

// Chooses between program and whole state by the same test as LoadFxp, so what is saved here fits
// what is loaded there. Without an instance data stays empty and the result is false.
bool StreamProcessorData::SaveFxp (const juce::File& file)
{
    auto* instance = GetPlugin();
    juce::MemoryBlock data;
    if (instance != nullptr)
    {
        if (hasProgramState (*instance))
            instance->getCurrentProgramStateInformation (data);
        else
            instance->getStateInformation (data);
    }
    return SaveStateFile (file, data);
}

bool StreamProcessorData::SaveFxb (const juce::File& file)
{
    auto* instance = GetPlugin();
    juce::MemoryBlock data;
    if (instance != nullptr)
        instance->getStateInformation (data);
    return SaveStateFile (file, data);
}

bool StreamProcessorData::SaveStateFile (const juce::File& file, const juce::MemoryBlock& data)
{
    // A plug-in that gives no state has nothing to write: no empty file is left.
    return ! data.isEmpty() && WriteFileAtomically (file, data.getData(), data.getSize());
}

//==================================================================================================
// XML.

void StreamProcessorData::WriteXml (juce::XmlElement* element, int index, const juce::String& folder) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml (element);
    element->setAttribute (RackXml::index, index);
    element->setAttribute (RackXml::bypass, GetBypass() ? 1 : 0);
    element->setAttribute (RackXml::wetDryMix, GetWetDryMix());
    element->setAttribute (RackXml::preGain, GetPreGain());
    element->setAttribute (RackXml::postGain, GetPostGain());
    element->setAttribute (RackXml::streamProcessorType, processorType);

    auto* instance = GetPlugin();
    // A missing plug-in writes back the number it was read with, so a song opened and saved on a
    // machine without the plug-in keeps its program. A live instance or a frozen program takes
    // precedence.
    int program = missingProgramIndex;
    if (instance != nullptr)
        program = instance->getCurrentProgram();
    else if (frozen && frozenProgram >= 0)
        program = frozenProgram;
    element->setAttribute (RackXml::programIndex, program);
    element->setAttribute (RackXml::showEditorPreference, showEditorPreference);

    // The folder has to be known before the state is taken further down.
    if (auto* internal = GetInternalPlugin())
        internal->SetStateFileName (folder);

    juce::PluginDescription written;
    if (instance != nullptr)
        instance->fillInPluginDescription (written);
    else
        written = description;
    if (instance != nullptr || frozen || hasDescription (description))
        element->addChildElement (written.createXml().release());

    juce::MemoryBlock live;
    // The state follows the same order as the program: the live instance first, then the frozen
    // state, then the block kept from reading. The last one keeps the sound of a missing plug-in
    // through a save.
    const juce::MemoryBlock* state = frozen ? &frozenState : &stateBlock;
    if (instance != nullptr)
    {
        instance->getStateInformation (live);
        state = &live;
    }
    if (! state->isEmpty())
        AddXmlChildWithText (element, FileNames::pluginBlockData, state->toBase64Encoding());

    // The MIDI effects have no state block: their state element is kept in the song itself.
    if (auto* internal = GetInternalPlugin(); internal != nullptr && InternalPlugin::IsMidiEffectType (internal->GetPluginType()))
        if (auto xml = internal->CreateStateXml())
            AddXmlChild (element, RackXml::pluginXmlData)->addChildElement (xml.release());

    if (frozen)
    {
        element->setAttribute (RackXml::frozen, 1);
        element->setAttribute (RackXml::frozenName, frozenName);
        if (! frozenDrumSamples.isEmpty())
        {
            auto* samples = AddXmlChild (element, FileNames::frozenPluginData);
            for (auto& sample : frozenDrumSamples)
                AddXmlChild (samples, FileNames::frozenDrumSample)->setAttribute (RackXml::fileName, sample);
        }
    }
}

// Returns the stored index, or -1 if the element cannot be read or has no index. A plug-in that
// cannot be created is no failure: its program and state are kept for the next save. Slots that
// end up with an instance are added to loaded.
int StreamProcessorData::ReadXml (const juce::XmlElement* element, const juce::String& folder,
                                  juce::ReferenceCountedArray<StreamProcessorData>* loaded)
{
    // Set first because CreatePlugin passes this folder to a built-in plug-in.
    songFolder = folder;
    // With the old instance gone, GetPlugin further down tells whether this reading has produced
    // one.
    if (plugin != nullptr)
        ReleasePlugin();

    if (! ChildListData::ReadXml (element))
        return -1;

    const int index = GetIntAttributeSafely (*element, RackXml::index, -1);
    frozen = element->getBoolAttribute (RackXml::frozen, frozen);
    if (frozen)
        frozenName = element->getStringAttribute (RackXml::frozenName, frozenName);
    // Stored directly and not through SetBypass, so no held notes are flushed and the ramp gets
    // its own code here.
    bypass.store (GetIntAttributeSafely (*element, RackXml::bypass, GetBypass() ? 1 : 0) > 0);
    bypassRamp.store (3);
    processorType = GetIntAttributeSafely (*element, RackXml::streamProcessorType, processorType);
    SetShowEditorPreference (GetIntAttributeSafely (*element, RackXml::showEditorPreference, 0));

    const auto stateText = GetXmlChildText (element, FileNames::pluginBlockData);

    if (auto* pluginXml = FindXmlChild (element, RackXml::plugin))
    {
        description.loadFromXml (*pluginXml);

        if (frozen)
        {
            frozenState = decodeBlock (stateText);
            frozenProgram = GetIntAttributeSafely (*element, RackXml::programIndex, frozenProgram);
            // The leading :: picks the free function that takes a name; the member of the same
            // name would hide it.
            if (IsInternalPluginFormatName (description.pluginFormatName) && IsDrumsType (::GetInternalPluginType (description.name)))
                if (auto* samples = FindXmlChild (element, FileNames::frozenPluginData))
                    for (auto* sample : samples->getChildWithTagNameIterator (FileNames::frozenDrumSample))
                        frozenDrumSamples.add (sample->getStringAttribute (RackXml::fileName));
        }
        else if (ConfirmSafeModePluginLoad (description.name))
        {
            // If the user declines the loading this is skipped, and the slot is treated below like
            // one whose plug-in is missing.
            CreatePlugin (description, dataType, processorType, false, false);
        }
    }

    auto* instance = GetPlugin();
    if (instance == nullptr)
    {
        missingProgramIndex = GetIntAttributeSafely (*element, RackXml::programIndex, missingProgramIndex);
        // Frozen slots come through here as well, since they have no instance either.
        stateBlock = decodeBlock (stateText);
    }
    else
    {
        // The current program is the default, so an element without the attribute leaves the
        // selection alone.
        const int program = GetIntAttributeSafely (*element, RackXml::programIndex, instance->getCurrentProgram());
        if (auto* internal = GetInternalPlugin())
        {
            internal->SetCurrentPresetIndex (program);
            if (isInstrumentType (internal->GetPluginType()) && processorType != instrument)
                processorType = instrument;
        }
        else
        {
            SelectProgram (program);
        }
    }

    // The settings follow CreatePlugin, which may have changed the gain. For an external
    // instrument a stored 0.8 replaces the 0.56 set there; without the attribute 0.56 remains.
    SetPreGain (element->getDoubleAttribute (RackXml::preGain, GetPreGain()));
    SetPostGain (element->getDoubleAttribute (RackXml::postGain, GetPostGain()));
    SetWetDryMix (element->getDoubleAttribute (RackXml::wetDryMix, GetWetDryMix()));

    if (instance == nullptr)
        return index;

    auto* xmlState = FindXmlChild (element, RackXml::pluginXmlData);
    if (auto* internal = GetInternalPlugin(); xmlState != nullptr && internal != nullptr)
    {
        // The state element sits inside "plugin_xml_data".
        auto* state = xmlState->getFirstChildElement();
        // If the wrapper has no element inside, the wrapper itself is passed as the state.
        internal->LoadStateXmlFromFile (state != nullptr && ! state->isTextElement() ? *state : *xmlState, songFolder);
    }
    else
    {
        // Applied after the program was selected, so the saved sound wins over the stock one. A
        // built-in plug-in without a state element takes this path too.
        stateBlock = decodeBlock (stateText);
        if (! stateBlock.isEmpty())
            instance->setStateInformation (stateBlock.getData(), (int) stateBlock.getSize());
    }

    if (loaded != nullptr)
    {
        // The first time the slot cannot be in the list, so it is added without a search; a slot
        // read again is searched for to avoid a second entry.
        if (appendedToALoad)
            loaded->addIfNotAlreadyThere (this);
        else
            loaded->add (this);
        appendedToALoad = true;
    }
    // GetName of other slots sharing the holder falls back on its display name, so the user's name
    // is passed on. plugin is not null here because of the early return above.
    if (nameSetByUser)
        plugin->SetDisplayName (name);
    return index;
}

// The parent directory of the file serves as the folder for the state, so a built-in plug-in is
// told the place the file is saved to.
bool StreamProcessorData::SaveToFile (const juce::File& file, int index) const
{
    juce::XmlElement root (RackXml::streamProcessor);
    WriteXml (&root, index, file.getParentDirectory().getFullPathName());
    return SaveXmlFileSafely (root, file, false);
}
