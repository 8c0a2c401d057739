/*
 * Runs a slot's slow work in the background and gives the rest of the program its parameters,
 * programs, presets, sound files and editor. A request packs what it needs into JobArguments,
 * QueueJob counts it and hands it to the worker pool, and RunJob later calls the method that does
 * the work, under jobLock. Selecting a program, adding or removing a preset and loading a kit shut
 * the ready gate while the instance changes. In the other direction, the two listener callbacks
 * carry the plug-in's own changes to automation, the parameter cache and the GUI. A slot without
 * an instance answers queries with zero, an empty name or null.
 */
#include "model/StreamProcessorData.h"

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlFileHelpers.h"
#include "instruments/DrumSampler.h"
#include "model/RackXmlNames.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginType.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

/** One request of a slot on the worker pool. It counts the slot, so a slot released while its
    work waits stays alive until the work is done; the pool deletes the job afterwards. */
class StreamProcessorData::Job : public juce::ThreadPoolJob
{
public:
    // Turning the reference into a Ptr is what counts the slot; the arguments are the job's own
    // copy, so the caller's strings may go away before it runs.
    Job (StreamProcessorData& s, int k, JobArguments a)
        : juce::ThreadPoolJob ("StreamProcessorDataJob"), slot (&s), kind (k), arguments (std::move (a))
    {
    }

    JobStatus runJob() override
    {
        slot->RunJob (kind, arguments);
        // Counted down only after the work, so pendingJobs covers running jobs as well as waiting
        // ones. The job's own Ptr keeps the slot valid for this access.
        slot->pendingJobs.fetch_sub (1);
        return jobHasFinished;
    }

private:
    Ptr slot;
    const int kind;
    const JobArguments arguments;
};

// May be called from inside another method of the slot: with a pool it returns before the work is
// done, without one it returns after it.
void StreamProcessorData::QueueJob (int kind, const juce::String& progressText, JobArguments arguments)
{
    // Holds the kind asked for last, not the one running: with a kit load under way and a program
    // request behind it, this reads jobSelectProgram.
    jobKind.store (kind);
    // Counted before the job is handed over, since a worker could finish it before AddJob returns
    // and the count would drop below zero.
    pendingJobs.fetch_add (1);

    if (auto* pool = GetWorkerThreadPool())
    {
        pool->AddJob (new Job (*this, kind, std::move (arguments)), progressText, false, false, true);
        return;
    }

    // Without the pools (a tool, or a test that runs no pools) the work is done at once.
    RunJob (kind, arguments);
    pendingJobs.fetch_sub (1);
}

void StreamProcessorData::RunJob (int kind, const JobArguments& arguments)
{
    // The jobs of a slot never run at the same time, whatever the pool's thread count.
    const juce::ScopedLock sl (jobLock);

    switch (kind)
    {
        case jobLoadDrumKit:   LoadDrumKit (arguments.text); break;
        case jobLoadFile:      LoadFile (arguments.text); break;
        // The description is the one stored with the request, but dataType and processorType are
        // read from the slot when the job runs, so a change made while it waits takes effect.
        case jobCreatePlugin:  CreatePlugin (arguments.description, dataType, processorType, true, true); break;
        case jobSelectProgram: SelectProgram (arguments.index); break;
        case jobAddPreset:     AddPreset (arguments.text); break;
        case jobRemovePreset:  RemovePreset (arguments.index); break;
        case jobUnfreeze:      Unfreeze(); break;
        default: break;
    }
}

//==================================================================================================
// Parameters.

int StreamProcessorData::GetNumParameters() const
{
    auto* instance = GetPlugin();
    return instance != nullptr ? instance->getParameters().size() : 0;
}

juce::String StreamProcessorData::GetParameterName (int index) const
{
    auto* instance = GetPlugin();
    if (instance == nullptr || index < 0 || index >= instance->getParameters().size())
        return {};
    return instance->getParameters()[index]->getName (256);
}

float StreamProcessorData::GetParameterValue (int index) const
{
    auto* instance = GetPlugin();
    if (instance == nullptr || index < 0 || index >= instance->getParameters().size())
        return 0.0f;

    const juce::ScopedLock sl (instance->getCallbackLock());
    return instance->getParameters()[index]->getValue();
}

bool StreamProcessorData::IsParameterAutomatable (int index) const
{
    auto* instance = GetPlugin();
    return instance != nullptr && index >= 0 && index < instance->getParameters().size()
           && instance->getParameters()[index]->isAutomatable();
}

void StreamProcessorData::SetParameterValue (int index, float value)
{
    // This test also turns away a missing instance and an index out of range, which is why the
    // instance is used below without a null check.
    if (! IsParameterAutomatable (index))
        return;

    auto* instance = GetPlugin();
    const juce::ScopedLock sl (instance->getCallbackLock());
    lastParameter.store (index);
    // In JUCE setValue does not itself tell the listeners, as setValueNotifyingHost would, so a
    // value set here is not sent to audioProcessorParameterChanged to be recorded as automation.
    instance->getParameters()[index]->setValue (value);
    // The cache is sized elsewhere and may be shorter than the instance's parameter list, so it
    // has a bounds check of its own.
    if (index < (int) parameterValues.size())
        parameterValues[(size_t) index] = value;
}

// Comparing processor with the slot's instance drops a call from an instance the slot no longer
// uses. An accepted change is recorded when the thread allows it, and then kept as the last
// parameter and in the cache.
void StreamProcessorData::audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value)
{
    auto* instance = GetPlugin();
    if (instance == nullptr || processor != instance || index < 0 || index >= instance->getParameters().size())
        return;

    // A chain-pool worker must not wait for the server lock the audio thread holds while it
    // waits for that worker: the value is kept, but not recorded.
    const bool mayRecord = ! IsAudioThread() || IsServerLockHeldByCurrentThread();

    // With two slots on one instance both get this call; the one outside the current song returns
    // here and leaves its last parameter and cache alone too. When recording is not allowed the
    // song is not looked up, and each slot just keeps the value.
    if (mayRecord && GetPluginUseCount() > 1)
    {
        // Only the slot of the current song records a shared instance's changes.
        if (auto* song = GetSong (-1); song != nullptr && ! song->IsAncestorOf (this))
            return;
    }

    if (! instance->getParameters()[index]->isAutomatable())
        return;

    if (mayRecord)
        RecordAutomation (this, DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, value, index);
    lastParameter.store (index);
    if (index < (int) parameterValues.size())
        parameterValues[(size_t) index] = value;
}

void StreamProcessorData::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The racks' delay lines grow on the message thread, not in the block that finds the new
    // latency.
    if (details.latencyChanged)
        RequestDelayCompensation();
    NotifyGui (DT_STREAM_PROCESSOR, DF_STATE_SELECT);
}

//==================================================================================================
// Programs.

int StreamProcessorData::GetCurrentProgram() const
{
    auto* instance = GetPlugin();
    return instance != nullptr ? instance->getCurrentProgram() : 0;
}

int StreamProcessorData::GetNumPrograms() const
{
    auto* instance = GetPlugin();
    return instance != nullptr ? instance->getNumPrograms() : 0;
}

juce::String StreamProcessorData::GetProgramName (int index) const
{
    auto* instance = GetPlugin();
    if (instance == nullptr || index < 0 || index >= instance->getNumPrograms())
        return {};
    return instance->getProgramName (index);
}

// Does the change on the calling thread; SelectProgram reaches it from a job, ExportPrograms
// directly. A negative index, the value for no program, changes nothing.
void StreamProcessorData::SetProgram (juce::AudioPluginInstance* instance, int index)
{
    if (instance == nullptr || index < 0)
        return;

    // The old gate value is remembered and put back rather than set to true, so a slot that was
    // not ready, for example one still being set up, is not opened by a program change.
    const bool wasReady = ready.exchange (false);
    instance->setCurrentProgram (index);
    // Must follow setCurrentProgram, because it looks up the preset by the instance's current
    // program.
    ApplyPresetGains (instance);
    ready.store (wasReady);

    NotifyGui (DT_PLUGIN_PROGRAM, DF_SELECT);
    NotifyGui (DT_STREAM_PROCESSOR, DF_STATE_SELECT);
}

void StreamProcessorData::SelectProgram (int index)
{
    SetProgram (GetPlugin(), index);
}

void StreamProcessorData::RequestProgram (int index)
{
    if (index < 0 || GetPlugin() == nullptr)
        return;

    // The wanted index is stored at once, while GetCurrentProgram goes on giving the instance's
    // program until the job has run.
    programIndex.store (index);
    JobArguments arguments;
    arguments.index = index;
    QueueJob (jobSelectProgram, IsBuiltInPlugin() ? "Loading Preset" : "", std::move (arguments));
}

void StreamProcessorData::NextProgram()
{
    const int count = GetNumPrograms();
    if (count <= 0)
        return;

    const int next = GetCurrentProgram() + 1;
    // Wraps at the end: with 8 programs and the current one 7, next is 8 and program 0 is
    // requested.
    RequestProgram (next >= count ? 0 : next);
}

void StreamProcessorData::PreviousProgram()
{
    const int count = GetNumPrograms();
    if (count <= 0)
        return;

    const int previous = GetCurrentProgram() - 1;
    // Wraps at the start: with 8 programs and the current one 0, previous is -1 and program 7 is
    // requested.
    RequestProgram (previous < 0 ? count - 1 : previous);
}

//==================================================================================================
// Presets of built-in processors.

void StreamProcessorData::ApplyPresetGains (juce::AudioPluginInstance* instance)
{
    // An external plug-in is no InternalPlugin, so the cast gives null and the slot keeps its
    // gains and mix through a program change.
    auto* internal = dynamic_cast<InternalPlugin*> (instance);
    if (internal == nullptr)
        return;

    if (auto preset = internal->GetPreset (internal->getCurrentProgram()))
    {
        SetWetDryMix (preset->wetDryMix);
        SetPreGain (preset->preGain);
        SetPostGain (preset->postGain);
    }
}

void StreamProcessorData::RequestAddPreset (const juce::String& nameOfPreset)
{
    JobArguments arguments;
    arguments.text = nameOfPreset;
    QueueJob (jobAddPreset, "Adding Preset", std::move (arguments));
}

void StreamProcessorData::AddPreset (const juce::String& nameOfPreset)
{
    auto* internal = GetInternalPlugin();
    if (internal == nullptr)
        return;

    const bool wasReady = ready.exchange (false);
    // Stores the slot's present gains and mix with the preset, the same three values
    // ApplyPresetGains takes from one.
    internal->AddPreset (nameOfPreset, GetPreGain(), GetPostGain(), GetWetDryMix());
    ready.store (wasReady);
}

void StreamProcessorData::RequestRemovePreset (int index)
{
    JobArguments arguments;
    arguments.index = index;
    QueueJob (jobRemovePreset, "Removing Preset", std::move (arguments));
}

void StreamProcessorData::RemovePreset (int index)
{
    auto* internal = GetInternalPlugin();
    if (internal == nullptr)
        return;

    const bool wasReady = ready.exchange (false);
    internal->RemovePreset (index);
    ready.store (wasReady);
}

void StreamProcessorData::RenamePreset (const juce::String& newName, int index)
{
    // Done at once on the caller's thread, without a job and without touching the ready gate.
    if (auto* internal = GetInternalPlugin())
        internal->RenamePreset (newName, index);
}

void StreamProcessorData::ExportPrograms()
{
    auto* instance = GetPlugin();
    if (instance == nullptr)
        return;

    // Both number and state are kept: the number alone would not bring back edits made to the
    // program since it was selected.
    const int remembered = instance->getCurrentProgram();
    juce::MemoryBlock rememberedState;
    instance->getCurrentProgramStateInformation (rememberedState);

    const auto pluginName = GetPluginFileName();
    const juce::File folder (GetOptions().GetLibraryFolderPath (LibraryFolder::Generators));
    const int first = pluginName.contains ("Wusikstation") ? 1 : 0;

    for (int i = first; i < instance->getNumPrograms(); ++i)
    {
        const auto programName = instance->getProgramName (i);
        // Programs without a name are left out, so the number of files can be smaller than the
        // number of programs.
        if (programName.isEmpty())
            continue;

        // The state read below is that of the current program, so each program has to be selected
        // first. This also notifies the GUI for each one.
        SetProgram (instance, i);
        juce::MemoryBlock state;
        instance->getCurrentProgramStateInformation (state);

        juce::XmlElement root (RackXml::generatorPreset);
        AddXmlChildWithText (&root, RackXml::pluginName, pluginName);
        AddXmlChildWithText (&root, RackXml::presetName, programName);
        AddXmlChildWithText (&root, FileNames::pluginBlockData, state.toBase64Encoding());

        const auto fileName = juce::File::createLegalFileName (pluginName + " " + programName + FileNames::generatorExtension);
        SaveXmlFileSafely (root, folder.getChildFile (fileName), false);
    }

    // Program first, then state: the state applies to whichever program is current, so the other
    // order would write it into the last exported program.
    SetProgram (instance, remembered);
    instance->setCurrentProgramStateInformation (rememberedState.getData(), (int) rememberedState.getSize());
}

//==================================================================================================
// Drum kits and files.

void StreamProcessorData::SetLoadRequest (const juce::String& drumKitFile)
{
    JobArguments arguments;
    arguments.text = drumKitFile;
    // The path is tested first because juce::File expects an absolute one. The result changes only
    // the progress text; the same job is queued either way.
    const bool tutorialKit = juce::File::isAbsolutePath (drumKitFile) && juce::File (drumKitFile).getFileName() == "TI.drumkit";
    QueueJob (jobLoadDrumKit, tutorialKit ? "Loading" : "Loading Drumkit", std::move (arguments));
}

void StreamProcessorData::RequestLoadFile (const juce::String& file)
{
    JobArguments arguments;
    arguments.text = file;
    const auto shown = juce::File::isAbsolutePath (file) ? juce::File (file).getFileName() : file;
    QueueJob (jobLoadFile, "Loading " + shown, std::move (arguments));
}

void StreamProcessorData::LoadDrumKit (const juce::String& file)
{
    // Shut before the sampler is looked for, as CreateDrumSampler may give the slot a new
    // instance. It can also leave the slot without one, hence the second look below.
    ready.store (false);
    if (GetDrumSampler() == nullptr)
        CreateDrumSampler();

    if (auto* sampler = GetDrumSampler())
    {
        // A kit refused whole leaves the pads, and the kit they came from, as they were.
        if (sampler->LoadKitFile (file))
            drumKitPath = file;
        NotifyGui (DT_DRUM_KIT, DF_LOAD);
    }
    // Opened whatever it was before, unlike in SetProgram: a slot that had no sampler may have
    // come in with the gate shut, and restoring that would keep it silent.
    ready.store (true);
}

void StreamProcessorData::LoadFile (const juce::String& file)
{
    // A relative path or a file that is gone is ignored, and what the instrument had loaded stays.
    if (! juce::File::isAbsolutePath (file) || ! juce::File (file).existsAsFile())
        return;

    // Only the five types listed take a sound file; for other plug-ins, external ones included,
    // the request does nothing.
    switch (GetInternalPluginType())
    {
        case typeVerurazOvav:
        case typeRezuvarOrerid:
        case typeRorozivEdar:
        case typeZozuzorUreru:
        case typeVizaradUrizevid:
            GetInternalPlugin()->LoadSoundFile (file);
            break;
        default:
            break;
    }
}

//==================================================================================================
// Editor.

bool StreamProcessorData::HasEditor() const
{
    auto* instance = GetPlugin();
    return instance != nullptr && instance->hasEditor();
}

juce::AudioProcessorEditor* StreamProcessorData::CreateEditor()
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* instance = GetPlugin();
    if (instance == nullptr)
        return nullptr;

    // Stamped at each call with an instance, even when the call below only returns an editor that
    // is already open.
    editorOpenedMs = juce::Time::getApproximateMillisecondCounter();
    // JUCE keeps one active editor per processor, so a second call while it is open returns that
    // one instead of building another.
    return instance->createEditorIfNeeded();
}
