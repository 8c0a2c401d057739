/*
 * Gives the built-in processors their common base over juce::AudioPluginInstance: parameters,
 * presets, state and editor. A parameter change arrives at SynchronousValueChanged and reaches
 * ParameterChanged under processLock, which also covers prepareToPlay and processBlock; when the
 * audio thread cannot take the lock, the change is flagged and a later processBlock applies it
 * first. Parameters enter through AddManagedParameter, after which NumberParameters must run to
 * size the flags and create the host's adapters. Host state and presets share one XML form,
 * written by CreateStateXml and read by LoadStateXml.
 */
#include "plugins/InternalPlugin.h"

#include "app/EngineGlobals.h"
#include "platform/Threading.h"
#include "plugins/EditorCreatorTable.h"
#include "plugins/InternalPluginParameter.h"
#include "plugins/InternalPluginType.h"
#include "plugins/InternalPresetList.h"
#include "plugins/ParameterXmlNames.h"
#include "plugins/PluginPlayHead.h"
#include "effects/ParameterAutomator.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// Keeps ASCII letters, digits and the characters in extra: "Envelope Follower" with "_" becomes
// "EnvelopeFollower".
juce::String retainOnly (const juce::String& text, const char* extra)
{
    return text.retainCharacters (juce::String ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") + extra);
}

// Steps the automator of a parameter that itself controls an automator, such as its depth or
// speed. A null parameter and a missing or disabled automator are passed over.
void advanceIfOn (ParameterValueObject* parameter, int numSamples, juce::AudioPlayHead* playHead)
{
    if (parameter == nullptr)
        return;
    if (auto* automator = parameter->GetAutomator(); automator != nullptr && automator->IsEnabled())
        automator->Process (numSamples, playHead);
}
} // namespace

InternalPlugin::InternalPlugin (const BusesProperties& buses)
    : juce::AudioPluginInstance (buses), mixParameter (new ParameterValueObject ("Mix"))
{
    // Takes the engine's current format, so that the rate and block size are set before the first
    // prepareToPlay.
    setRateAndBufferSizeDetails (GetEngineSampleRate(), GetEngineBlockSize());
    mixParameter->SetRange (0.0, 1.0);
    mixParameter->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

InternalPlugin::~InternalPlugin()
{
    // An open editor holds a reference to this processor, so it goes before the parameters do.
    // editorBeingDeleted makes the base class forget it first.
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor);
        delete editor;
    }

    // This walks the parameter list, so it must come before the clear. A parameter still
    // referenced elsewhere would otherwise keep a listener pointer to a destroyed object.
    StopListeningToParameters();
    parameters.clear();
    mixParameter = nullptr;
}

void InternalPlugin::StopListeningToParameters()
{
    // The flag makes a second call return at once, so the destructor can call this after an
    // earlier call.
    if (! listening)
        return;
    listening = false;

    ClearSynchronousListenerReferences();
    mixParameter->RemoveSynchronousListener (this);
    for (auto* p : parameters)
        p->RemoveSynchronousListener (this);
}

// The position in the list becomes the parameter's index, which the deferred flags and the host
// adapters rely on. The list keeps a reference, and the returned pointer is borrowed from it. With
// listen false, this object is not registered for the parameter's changes.
ParameterValueObject* InternalPlugin::AddManagedParameter (ParameterValueObject::Ptr parameter, bool listen)
{
    if (parameter == nullptr)
        return nullptr;

    parameter->SetIndex (parameters.size());
    parameters.add (parameter);
    if (listen)
        parameter->AddSynchronousListener (this);
    return parameter.get();
}

const juce::String InternalPlugin::getName() const
{
    // The state tag and the child lookup in LoadStateFromValueTree are built from this name, so
    // changing it changes where saved state is looked for.
    const int type = GetPluginType();
    if (type == typeLFO)
        return "LFO";
    if (type == -1)
        return "Envelope Follower";
    return GetInternalPluginName (type);
}

bool InternalPlugin::producesMidi() const
{
    return IsMidiEffectType (GetPluginType());
}

void InternalPlugin::prepareToPlay (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (processLock);
    PrepareInternal (sampleRate, blockSize);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processLock);
    // Deferred changes go first, so that this block is rendered with them; the function relies on
    // the lock taken above.
    ApplyDeferredParameterChanges();
    ProcessBlockInternal (buffer, midi);
}

// The audio thread must not wait, so it only tries the lock, while other threads block on it. A
// juce::CriticalSection is re-entrant: a change made on the thread that already holds it is
// applied at once.
void InternalPlugin::SynchronousValueChanged (ParameterValueObject* parameter)
{
    if (IsAudioThread())
    {
        // Another thread is preparing or inside ParameterChanged: apply it before the next block.
        if (! processLock.tryEnter())
        {
            DeferParameterChanged (parameter);
            return;
        }
        ParameterChanged (parameter);
        processLock.exit();
        return;
    }

    const juce::ScopedLock sl (processLock);
    ParameterChanged (parameter);
}

void InternalPlugin::DeferParameterChanged (ParameterValueObject* parameter) noexcept
{
    const int i = parameter != nullptr ? parameter->GetIndex() : -1;

    // The index counts only when it lies within the flags and the list holds this very parameter
    // there; null or a stale index falls through to allDeferred.
    if (parameter == mixParameter.get())
        mixDeferred.store (true);
    else if (i >= 0 && i < numDeferredFlags && parameters.getObjectPointerUnchecked (i) == parameter)
        deferredFlags[(size_t) i].store (true);
    else
        allDeferred.store (true); // not numbered yet: tell the processor about every parameter

    // Set last, because ApplyDeferredParameterChanges clears this one first: a change flagged
    // while that runs is either picked up then or leaves this set for the next block.
    anyDeferred.store (true);
}

// Call with processLock held. A flag carries no value, so several changes to one parameter before
// a block come to one ParameterChanged call.
void InternalPlugin::ApplyDeferredParameterChanges()
{
    if (! anyDeferred.exchange (false))
        return;

    if (mixDeferred.exchange (false))
        ParameterChanged (mixParameter.get());

    const bool all = allDeferred.exchange (false);
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The flag is cleared even when all is set, so that the parameter is not reported again in
        // a later block.
        const bool flagged = i < numDeferredFlags && deferredFlags[(size_t) i].exchange (false);
        if (flagged || all)
            ParameterChanged (parameters.getObjectPointerUnchecked (i));
    }
}

void InternalPlugin::NumberParameters()
{
    const juce::ScopedLock sl (processLock);

    for (int i = 0; i < parameters.size(); ++i)
        parameters.getObjectPointerUnchecked (i)->SetIndex (i);

    if (numDeferredFlags != parameters.size())
    {
        // The count changes together with the array because it bounds every access. If the list
        // grows from 10 to 12, parameters 10 and 11 go through allDeferred until this runs again.
        numDeferredFlags = parameters.size();
        deferredFlags = std::make_unique<std::atomic<bool>[]> ((size_t) numDeferredFlags);
        for (int i = 0; i < numDeferredFlags; ++i)
            deferredFlags[(size_t) i].store (false);
    }

    // numAdapters carries on from the last call, so nothing is added twice: with 10 adapters and
    // 12 parameters, only 10 and 11 get new ones.
    for (; numAdapters < parameters.size(); ++numAdapters)
        addHostedParameter (std::make_unique<InternalPluginParameter> (*this, numAdapters));
}

void InternalPlugin::SetParameterFromHost (int index, float normalised)
{
    auto* p = GetManagedParameter (index);
    if (p == nullptr)
        return;

    // The host's value includes the parameter's skew, which is taken out first. While
    // GetAutomatorState holds, the value goes to the automator instead of straight to the
    // parameter.
    const float x = p->RemoveSkew (normalised);
    if (p->GetAutomatorState())
        p->SetAutomatorValue (x);
    else
        p->SetNormalisedValueWithNotification (x, ParameterValueObject::notifyAll);
}

int InternalPlugin::getNumPrograms()
{
    // One load into a local makes the test and the use see the same pointer, even if another
    // thread swaps it between them.
    auto* list = presetList.load();
    return list != nullptr ? list->GetNumPresets() : 0;
}

void InternalPlugin::setCurrentProgram (int index)
{
    auto* list = presetList.load();
    if (list == nullptr)
        return;

    currentPreset = index;
    if (auto preset = list->GetPreset (index); preset != nullptr && preset->state != nullptr)
        LoadStateXml (*preset->state);
}

const juce::String InternalPlugin::getProgramName (int index)
{
    auto* list = presetList.load();
    return list != nullptr ? list->GetPresetName (index) : juce::String();
}

void InternalPlugin::changeProgramName (int index, const juce::String& newName)
{
    if (auto* list = presetList.load())
        list->SetPresetName (index, newName);
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    // The MIDI effects keep their state only in the song's own XML.
    if (IsMidiEffectType (GetPluginType()))
        return;

    if (auto xml = CreateStateXml())
        copyXmlToBinary (*xml, destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that does not hold JUCE's binary XML gives null, and the present state stays.
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        LoadStateXml (*xml);
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& d) const
{
    const int type = GetPluginType();
    // MIDI effects fill in fewer fields; the others keep what the caller's description held.
    if (IsMidiEffectType (type))
    {
        d.name = GetInternalPluginName (type);
        d.pluginFormatName = kInternalPluginFormatName;
        d.version = "1.0";
        d.isInstrument = false;
        d.numInputChannels = 0;
        d.numOutputChannels = 0;
        return;
    }

    d.name = d.descriptiveName = d.fileOrIdentifier = getName();
    d.pluginFormatName = kInternalPluginFormatName;
    d.category = "Native";
    d.manufacturerName = "Quorvale";
    d.version = "1";
    d.uniqueId = d.deprecatedUid = type;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    // A processor without inputs counts as an instrument.
    d.isInstrument = d.numInputChannels == 0;
}

juce::String InternalPlugin::GetStateTagName() const
{
    // The tag becomes an XML element name, where spaces are not allowed.
    return retainOnly (getName(), "_");
}

std::unique_ptr<juce::XmlElement> InternalPlugin::CreateStateXml()
{
    juce::ValueTree tree (GetStateTagName());
    SaveExtraState (tree);
    for (auto* p : parameters)
        p->SaveToValueTree (tree);
    return tree.createXml();
}

void InternalPlugin::LoadStateXml (const juce::XmlElement& element)
{
    auto tree = juce::ValueTree::fromXml (element);
    PreLoadState (tree);

    for (int i = 0; i < parameters.size(); ++i)
    {
        // Values stored by position are read first, so that whatever LoadFromValueTree finds below
        // has the last word. Inserting a parameter ahead of others would shift these positions and
        // give stored values to the wrong ones.
        const juce::Identifier legacy (ParameterXmlNames::legacyParameterPrefix + juce::String (i));
        auto* p = parameters.getObjectPointerUnchecked (i);
        if (tree.hasProperty (legacy))
            p->SetValue ((double) tree.getProperty (legacy, p->GetValueAsDouble()), ParameterValueObject::notifyAll);
    }

    for (auto* p : parameters)
        p->LoadFromValueTree (tree);

    // Runs once the parameters are loaded. The change message is asynchronous, so its listeners
    // hear of it after this step.
    PostLoadState (tree);
    sendChangeMessage();
}

void InternalPlugin::LoadStateXmlFromFile (const juce::XmlElement& element, const juce::String& file)
{
    SetStateFileName (file);
    LoadStateXml (element);
}

void InternalPlugin::SetStateFileName (const juce::String& path)
{
    // The auto-save copy of a song is not where the state belongs.
    const auto base = juce::File::isAbsolutePath (path) ? juce::File (path).getFileNameWithoutExtension()
                                                        : path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    // Relative paths are cut by hand because juce::File expects an absolute one:
    // "songs/AutoSave.xml" gives "AutoSave", and the name stored earlier stays.
    if (base == "AutoSave")
        return;

    const juce::ScopedLock sl (stateFileLock);
    stateFileName = path;
}

juce::String InternalPlugin::GetStateFileName() const
{
    const juce::ScopedLock sl (stateFileLock);
    return stateFileName;
}

void InternalPlugin::LoadStateFromValueTree (juce::ValueTree& parentTree)
{
    const auto type = retainOnly (getName(), "_-:#@$%");
    auto child = parentTree.getChildWithName (type);
    // A missing child is added empty, outside any undo history. Loading it still runs
    // PreLoadState, each parameter's LoadFromValueTree and PostLoadState.
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        parentTree.appendChild (child, nullptr);
    }

    if (auto xml = child.createXml())
        LoadStateXml (*xml);
}

// Appends without looking for an earlier child of the same name, so pass a parent that has none
// yet.
void InternalPlugin::AddStateToValueTree (juce::ValueTree& parentTree)
{
    if (auto xml = CreateStateXml())
        parentTree.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
}

void InternalPlugin::UpdatePlayHeadInfo (int numSamples)
{
    auto* head = getPlayHead();
    if (auto* own = dynamic_cast<PluginPlayHead*> (head))
    {
        // An empty position leaves the last known one in place.
        if (auto position = own->getPosition())
            lastPosition = *position;
    }
    else if (head != nullptr)
    {
        if (auto position = head->getPosition())
            lastPosition = *position;
    }

    for (auto* p : parameters)
    {
        // A true state is taken to mean that GetAutomator is not null. The automator steps before
        // its depth and speed, so their new values count from the next call.
        if (! p->GetAutomatorState())
            continue;

        auto* automator = p->GetAutomator();
        automator->Process (numSamples, head);
        advanceIfOn (automator->GetDepthParameter(), numSamples, head);
        advanceIfOn (automator->GetSpeedParameter(), numSamples, head);
    }
}

void InternalPlugin::SelectPresetByName (const juce::String& name)
{
    auto* list = presetList.load();
    if (list == nullptr)
        return;

    const int i = list->IndexOf (name);
    // An unknown name gives a negative index and changes nothing.
    if (i >= 0)
    {
        setCurrentProgram (i);
        currentPreset = i;
    }
}

InternalPreset::Ptr InternalPlugin::GetPreset (int index) const
{
    auto* list = presetList.load();
    return list != nullptr ? list->GetPreset (index) : nullptr;
}

void InternalPlugin::AddPreset (const juce::String& name, double preGain, double postGain, double wetDryMix)
{
    if (auto* list = presetList.load())
    {
        InternalPreset::Ptr preset (new InternalPreset());
        preset->name = name;
        preset->preGain = preGain;
        preset->postGain = postGain;
        preset->wetDryMix = wetDryMix;
        preset->state = CreateStateXml();

        // The preset joins the list only after it was saved. Selecting it by name does not depend
        // on where Reload leaves it.
        if (list->SaveNewPreset (*preset))
        {
            list->Add (preset.get());
            list->Reload();
            SelectPresetByName (name);
        }
    }

    NotifyGui (DT_PLUGIN_PROGRAM, DF_ADD);
}

void InternalPlugin::RemovePreset (int index)
{
    auto* list = presetList.load();
    if (list == nullptr)
        return;

    list->RemovePreset (index);
    // An index kept across the removal could name another preset, so none is current afterwards.
    currentPreset = -1;
}

void InternalPlugin::RenamePreset (const juce::String& name, int index)
{
    if (auto* list = presetList.load())
        list->RenamePreset (index, name);

    NotifyGui (DT_PLUGIN_PROGRAM, DF_ADD);
}

namespace
{
// Static storage is null before any start-up code runs, so creators can register in any order.
std::atomic<EditorCreator> editorCreators[EditorCreatorTable::numTypes] {};
}

void EditorCreatorTable::Set (int type, EditorCreator creator) noexcept
{
    if (juce::isPositiveAndBelow (type, numTypes))
        editorCreators[type].store (creator);
}

EditorCreator EditorCreatorTable::Get (int type) noexcept
{
    // Slots exist for types 0 to 63; type -1, the envelope follower, lies outside and so has no
    // editor.
    return juce::isPositiveAndBelow (type, numTypes) ? editorCreators[type].load() : nullptr;
}

bool InternalPlugin::hasEditor() const { return EditorCreatorTable::Get (GetPluginType()) != nullptr; }

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    // Asks the same table as hasEditor. The caller owns the editor that comes back.
    auto creator = EditorCreatorTable::Get (GetPluginType());
    return creator != nullptr ? creator (*this) : nullptr;
}
