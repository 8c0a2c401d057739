/*
 * Holds a row of plug-in slots, runs MIDI and stereo audio through them in order, and copies,
 * loads and saves them. MIDI effects come first, then at most one instrument, then audio effects.
 * instrumentIndex is the instrument's place, or the place it would take, and hasInstrument tells
 * which. Adding with index -1, removing and moving through the methods here keep both in step with
 * the list; loading and copying use the same path. Process hands the particles from slot to slot
 * and leaves the resulting audio in ioBox.
 */
#include "model/SignalChainData.h"

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "instruments/DrumSound.h"
#include "model/CountingEvent.h"
#include "model/RackXmlNames.h"
#include "model/SongData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "plugins/SoundData.h"
#include "plugins/PluginInfo.h"

SignalChainData::SignalChainData (int typeFlags)
{
    SetOwnerKind (DT_SIGNAL_CHAIN);
    SetChainType (typeFlags);
    SetLowKeyRange (0);
    SetHighKeyRange (127);
}

SignalChainData::~SignalChainData()
{
    // The base version is enough here, as the instrument bookkeeping ends with the object.
    ChildListData::ClearChildren();
    targetChain = nullptr;
}

int SignalChainData::GetDataType() const { return DT_SIGNAL_CHAIN; }

void SignalChainData::ClearChildren()
{
    ChildListData::ClearChildren();
    // The position must go back to 0 with the list, otherwise the next MIDI effect or instrument
    // would be inserted beyond the end of an empty chain.
    hasInstrument = false;
    instrumentIndex = 0;
}

//==================================================================================================
// Slots.

StreamProcessorData* SignalChainData::AddProcessor (StreamProcessorData* slot, int index)
{
    if (slot == nullptr)
        return nullptr;

    // Set here for every slot, so callers such as CopyFrom need not tell a drum pad's chain from a
    // rack's.
    slot->SetNotifyDataType (drumSoundChain ? DT_DRUM_SOUND_STREAM_PROCESSOR : DT_STREAM_PROCESSOR);

    auto replaceAt = [this, slot] (int i)
    {
        // The old slot is released; the layout stays as it was.
        slot->SetParent (this);
        children.set (i, slot);
    };

    switch (slot->GetProcessorType())
    {
        case StreamProcessorData::midiEffect:
            if (index >= 0 && index < GetCount())
            {
                replaceAt (index);
            }
            else
            {
                // The new effect goes in last among the MIDI effects and pushes the instrument
                // back. With one effect at 0 and the instrument at 1, it lands at 1 and the
                // instrument moves to 2, which the increment follows.
                InsertChild (slot, juce::jmax (0, instrumentIndex));
                ++instrumentIndex;
            }
            break;

        case StreamProcessorData::instrument:
            // A chain holds one instrument, so the old one goes first. Removing it leaves
            // instrumentIndex as it is, and the new one takes the same place; the index argument
            // plays no part.
            if (hasInstrument)
                RemoveProcessor (instrumentIndex);
            InsertChild (slot, juce::jmax (0, instrumentIndex));
            hasInstrument = true;
            break;

        case StreamProcessorData::audioEffect:
            // An audio effect leaves instrumentIndex alone, as it belongs behind the instrument.
            if (index >= 0 && index < GetCount())
                replaceAt (index);
            else
                InsertChild (slot, -1);
            break;

        default:
            break; // not a kind a chain holds
    }

    // The slot's latency reaches the racks' delay lines through the message thread.
    RequestDelayCompensation();
    return slot;
}

void SignalChainData::RemoveProcessor (int index)
{
    // A negative index means the selected slot.
    const int resolved = index < 0 ? GetSelectedChildIndex() : index;
    if (resolved < 0 || resolved >= GetCount())
        return;

    // The counted pointer keeps the slot alive until the method ends, even after the list has let
    // go of it.
    StreamProcessorData::Ptr slot = GetProcessor (resolved);
    if (slot == nullptr)
        return;

    // Automation and live controls of the song stop pointing at the slot.
    if (auto* song = GetSong (-1))
        song->RemoveReferencesTo (slot.get());

    // Worked out while the old indexes still hold. Removing the instrument keeps its place for a
    // successor. Removing a MIDI effect moves it forward: with effects at 0 and 1 and the
    // instrument at 2, taking out 0 leaves 1. Slots behind the instrument change nothing.
    if (resolved == instrumentIndex)
        hasInstrument = false;
    else if (resolved < instrumentIndex)
        --instrumentIndex;
    RequestDelayCompensation();

    // The selected slot stays selected when one before it goes.
    const int selected = selectedChild;
    RemoveChildAt (resolved, false);
    // With slots 0 to 2 and slot 2 selected, removing 0 gives 1, which is the same slot. A
    // selection left beyond the end falls back to the last slot, or to -1 when the chain is empty.
    if (resolved < selected)
        selectedChild = selected - 1;
    else if (selectedChild >= GetCount())
        selectedChild = GetCount() - 1;
}

bool SignalChainData::MoveChildRequest (int from, int to)
{
    auto* slot = GetProcessor (from < 0 ? -1 : from);
    if (slot == nullptr || from < 0)
        return false;

    switch (slot->GetProcessorType())
    {
        case StreamProcessorData::midiEffect:
            // MIDI effects stay in front of the instrument position, so the instrument keeps its
            // index (a MIDI effect at that index would stand after the instrument).
            if (to >= 0 && to < instrumentIndex)
                return MoveChild (from, to);
            return false;

        case StreamProcessorData::audioEffect:
        {
            // Audio effects follow the instrument, or take its place when the chain has none
            // (an audio track's first effect is at 0).
            const int first = hasInstrument ? instrumentIndex + 1 : instrumentIndex;
            // With an instrument at 1 the lowest target is 2; without one it is 1 itself. The
            // upper limit is a fixed number and not the present count, so a target behind the last
            // slot is passed on to MoveChild.
            if (first <= to && to < maxSlotPositions)
                return MoveChild (from, to);
            return false;
        }

        default:
            // The instrument has a fixed place: moving it would break the layout.
            return false;
    }
}

StreamProcessorData* SignalChainData::AddProcessorForSound (int dataType, SoundData* item, bool flag)
{
    // An unnamed sound or a data type of 0 adds nothing.
    if (item == nullptr || item->GetName().isEmpty() || dataType == 0)
        return nullptr;

    // A sound without a plug-in entry loads the empty description, which creates no plug-in.
    auto* entry = item->GetPluginInfo();
    return AddSlotForDescription (dataType, entry != nullptr ? entry->description : juce::PluginDescription(), flag);
}

StreamProcessorData* SignalChainData::AddPlugin (int dataType, const PluginInfo* entry, bool flag)
{
    if (entry == nullptr || entry->filename.isEmpty() || dataType == 0)
        return nullptr;
    return AddSlotForDescription (dataType, entry->description, flag);
}

StreamProcessorData* SignalChainData::AddSlotForDescription (int dataType, const juce::PluginDescription& description, bool flag)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    // In a chain with this flag each plug-in becomes an audio effect, whatever data type was asked
    // for.
    if (IsChainTypeFlag2())
        slot->SetProcessorType (StreamProcessorData::audioEffect);
    else if (dataType == DT_INSTRUMENT_PLUGIN)
        slot->SetProcessorType (StreamProcessorData::instrument);
    else if (dataType == DT_AUDIO_EFFECT_PLUGIN)
        slot->SetProcessorType (StreamProcessorData::audioEffect);
    else if (dataType == DT_MIDI_EFFECT_PLUGIN)
        slot->SetProcessorType (StreamProcessorData::midiEffect);

    // The type has to be set before this, because both the request and the placing in AddProcessor
    // read it. The slot may join the chain before its plug-in is there, as Process passes over
    // slots whose plug-in is not available.
    slot->RequestCreatePlugin (description, slot->GetProcessorType(), drumSoundChain, flag);
    return AddProcessor (slot.get(), -1);
}

StreamProcessorData* SignalChainData::GetInstrument() const
{
    return hasInstrument ? GetProcessor (instrumentIndex < 0 ? -1 : instrumentIndex) : nullptr;
}

int SignalChainData::GetNumSlotsAfterInstrument() const
{
    // A MIDI effect, an instrument and two audio effects give 4 - 1 - 1 = 2. The lower limit turns
    // the -1 of an empty chain into 0.
    if (IsChainTypeFlag1())
        return juce::jmax (0, GetCount() - instrumentIndex - 1);
    return GetCount();
}

int SignalChainData::GetLatency() const
{
    if (! GetOptions().use_delay_compensation.load())
        return 0;

    // The slots run one after another, so their latencies add up: 64 and 128 samples give 192.
    // Bypassed slots and those with delay compensation switched off count as 0.
    int latency = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* slot = GetProcessor (i); slot != nullptr && ! slot->GetBypass() && slot->GetDelayCompensation() != 0)
            latency += slot->GetLatencySamples();
    return latency;
}

void SignalChainData::StartAudition (int dataType, SoundData* item)
{
    AddProcessorForSound (dataType, item, false);
    auditioning = true;
}

void SignalChainData::EndAudition()
{
    // EndAudition takes out the selected slot, so the auditioned one must be selected by then.
    // Without the flag a second call would remove another slot.
    if (auditioning)
    {
        const int selected = GetSelectedChildIndex();
        if (selected >= 0)
        {
            RemoveProcessor (selected);
            SetSelectedChild (selected);
        }
    }
    auditioning = false;
}

//==================================================================================================
// Settings.

void SignalChainData::FlushHeldNotes()
{
    ioBox.FlushHeldNotes (true);
}

void SignalChainData::SetSolo (bool on)
{
    flags.SetSolo (on);
}

void SignalChainData::SetMute (bool on)
{
    // Held notes are flushed only when the flag's setter returns true, so a call it answers with
    // false leaves them alone.
    if (flags.SetMute (on))
        FlushHeldNotes();
}

void SignalChainData::SetMuteBySolo (bool on)
{
    // The chain type is tested first, so a chain with this flag doesn't even store the solo mute.
    if (! IsChainTypeFlag16() && flags.SetMuteBySolo (on))
        FlushHeldNotes();
}

void SignalChainData::SetLowKeyRange (int key) noexcept
{
    // The low key may stand one above the high key, which is the empty range. With a high key of
    // 60, 61 is accepted, while 62 is ignored and the old value stays. Negative keys become 0.
    if (key <= highKey + 1)
        lowKey = key <= 0 ? 0 : key;
}

void SignalChainData::SetHighKeyRange (int key) noexcept
{
    // The mirror of the low key's rule: with a low key of 60, 59 is accepted and 58 ignored. Keys
    // above 127 become 127.
    if (key >= lowKey - 1)
        highKey = key >= 127 ? 127 : key;
}

void SignalChainData::SetEmptyKeyRange (int key) noexcept
{
    // Key 60 gives 60 to 59, a range that no key lies in. Both bounds are written directly,
    // because the setters would compare each new one with an old one and might refuse it.
    lowKey = key;
    highKey = key - 1;
}

void SignalChainData::SetInputMidiChannel (int channel) noexcept
{
    // The cast turns negative channels into very large numbers, so one comparison admits just 0 to
    // 16. Other values leave the channel as it was.
    if ((unsigned int) channel <= 16u)
        inputMidiChannel = channel;
}

void SignalChainData::SetTargetMidiChannel (int channel)
{
    // Setting the same channel again must not cut off held notes; a real change flushes those
    // begun under the old one.
    if (channel == targetMidiChannel)
        return;

    targetMidiChannel = channel;
    FlushHeldNotes();
}

bool SignalChainData::SetTargetChain (SignalChainData* target, ServerObject* owner)
{
    // The owner is only tested for null and isn't stored.
    if (! IsChainTypeFlag1() || owner == nullptr)
        return false;

    if (target == nullptr)
    {
        targetChain = nullptr;
        return true;
    }

    // Following the targets from the new one must not come back here.
    int steps = 0;
    // If A targets B and B targets C, giving C the target A walks A, B, C and is refused; a chain
    // targeting itself is refused at the first step. The step limit ends the walk if the links
    // already form a ring without this chain.
    for (auto* link = target; link != nullptr && steps++ < 1024; link = link->targetChain.get())
        if (link == this)
            return false;

    targetChain = target;
    return true;
}

void SignalChainData::SetChainType (int flags)
{
    // The parameter hides the member of the same name, which holds solo and mute.
    chainType = flags;

    // The instrument bit wins: a type with both bits gets the MIDI input here and not the two
    // audio inputs.
    if ((flags & instrumentChain) != 0)
        ioBox.SetNumMidiInputs (1);
    else if ((flags & audioEffectChain) != 0)
        ioBox.SetNumAudioInputs (2);

    if ((flags & (instrumentChain | audioEffectChain)) != 0)
        ioBox.SetNumAudioOutputs (2);
}

void SignalChainData::SetMetering (bool on, int dataType) noexcept
{
    // The type is stored before metering is switched on, so a thread that sees it switched on
    // doesn't report under the type from before this call.
    meteringDataType.store (dataType);
    meteringOn.store (on);
}

void SignalChainData::SetCompletionEvent (CountingEvent* event)
{
    // Counted before it is published, so a thread that picks up the pointer finds the event
    // already added.
    if (event != nullptr)
        event->Add();
    completionEvent.store (event);
}

//==================================================================================================
// Copies.

void SignalChainData::CopyFrom (const SignalChainData* other)
{
    // A chain copied onto itself would lose its slots, since ClearChildren below would empty the
    // source too.
    if (other == nullptr || other == this)
        return;

    CopyListFrom (other);
    // The type comes before the mutes because SetMuteBySolo depends on it.
    SetChainType (other->chainType);
    gain = other->gain;
    pan = other->pan;
    flags.solo = other->flags.solo;
    // The mutes use the setters, unlike solo, so that held notes are flushed when needed.
    SetMute (other->flags.mute);
    SetMuteBySolo (other->flags.muteBySolo);
    transpose = other->transpose;
    SetLowKeyRange (other->lowKey);
    SetHighKeyRange (other->highKey);
    SetInputMidiChannel (other->inputMidiChannel);
    targetMidiChannel = other->targetMidiChannel;
    targetChain = other->targetChain;

    ClearChildren();
    // The slots are new objects with the source's types, added in order, and AddProcessor rebuilds
    // the instrument's position on the way: two MIDI effects bring it to 2, where the instrument
    // then lands.
    for (int i = 0; i < other->GetCount(); ++i)
        if (auto* source = other->GetProcessor (i))
        {
            StreamProcessorData::Ptr copy = new StreamProcessorData (source->GetProcessorType());
            copy->CopyFrom (source);
            AddProcessor (copy.get(), -1);
        }

    // Taken over last, so it overrides whatever adding the slots did to the selection.
    selectedChild = other->selectedChild;
}

bool SignalChainData::CopySlotSettingsFrom (const SignalChainData* other, bool withPlugin)
{
    if (other == nullptr)
        return true;

    // Slots are paired by position alone, without comparing their types. Those beyond the shorter
    // chain keep their settings.
    for (int i = 0; i < GetCount() && i < other->GetCount(); ++i)
        if (auto* slot = GetProcessor (i))
            if (auto* source = other->GetProcessor (i))
            {
                slot->SetBypass (source->GetBypass());
                slot->SetWetDryMix (source->GetWetDryMix());
                slot->SetPreGain (source->GetPreGain());
                slot->SetPostGain (source->GetPostGain());
                slot->SetShowEditorPreference (source->GetShowEditorPreference());
                slot->SetDelayCompensation (source->GetDelayCompensation());
                slot->SetBlockCcs (source->GetBlockCcs());
                if (withPlugin)
                    slot->DuplicatePluginFrom (source, true);
            }
    return true;
}

void SignalChainData::CopyPluginsFrom (const SignalChainData* other, bool create)
{
    if (other == nullptr)
        return;

    for (int i = 0; i < GetCount() && i < other->GetCount(); ++i)
        if (auto* slot = GetProcessor (i))
            slot->DuplicatePluginFrom (other->GetProcessor (i), create);
}

//==================================================================================================
// XML.

int SignalChainData::ReadXml (const juce::XmlElement* element, const juce::String& songFolder,
                              juce::ReferenceCountedArray<StreamProcessorData>* loaded)
{
    if (! ChildListData::ReadXml (element))
        return -1;

    // Only the text is kept, as the chain it names may not have been read yet. The first form
    // takes precedence when present; WriteXml writes only the uid.
    if (element->hasAttribute (RackXml::targetSignalChain))
        targetChainText = element->getStringAttribute (RackXml::targetSignalChain);
    else
        targetChainUidText = UidTextAsWritten (element->getStringAttribute (RackXml::targetSignalChainUid, {}));

    // Here and below the present value is the default, so a missing attribute changes nothing.
    targetMidiChannel = GetIntAttributeSafely (*element, RackXml::targetMidiChannel, targetMidiChannel);
    SetChainType (GetIntAttributeSafely (*element, RackXml::signalChainType, chainType));
    const int index = GetIntAttributeSafely (*element, RackXml::index, -1);

    SetGain (element->getDoubleAttribute (RackXml::gain, gain));
    SetPan (element->getDoubleAttribute (RackXml::pan, pan));
    SetTranspose (GetIntAttributeSafely (*element, RackXml::chainTranspose, transpose));
    SetSolo (GetIntAttributeSafely (*element, RackXml::solo, flags.solo ? 1 : 0) > 0);
    SetMute (GetIntAttributeSafely (*element, RackXml::mute, flags.mute ? 1 : 0) > 0);
    SetLowKeyRange (GetIntAttributeSafely (*element, RackXml::lowKeyRange, lowKey));
    SetHighKeyRange (GetIntAttributeSafely (*element, RackXml::highKeyRange, highKey));
    compressionLow = GetIntAttributeSafely (*element, RackXml::midiCompressionLow, compressionLow);
    compressionHigh = GetIntAttributeSafely (*element, RackXml::midiCompressionHigh, compressionHigh);
    compressionRatio = element->getDoubleAttribute (RackXml::midiCompressionRatio, compressionRatio);
    compressionFullOn = GetIntAttributeSafely (*element, RackXml::midiCompressionFullOn, compressionFullOn ? 1 : 0) > 0;
    // The setter drops a channel such as 17 from the file, and the present one stays.
    SetInputMidiChannel (GetIntAttributeSafely (*element, RackXml::inputMidiChannel, inputMidiChannel));

    for (auto* child : element->getChildIterator())
    {
        // An interrupted read keeps the slots read so far and still returns the index, so the
        // caller can't tell it from the result.
        if (GetProgressWatcherStatus())
            break;
        if (! IsXmlTag (*child, RackXml::streamProcessor))
            continue;

        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetNotifyDataType (drumSoundChain ? DT_DRUM_SOUND_STREAM_PROCESSOR : DT_STREAM_PROCESSOR);
        // Read before it is added, because AddProcessor chooses the place by the slot's type.
        // Slots take their order from the child elements.
        slot->ReadXml (child, songFolder, loaded);
        AddProcessor (slot.get(), -1);
    }

    if (hasInstrument)
        SetSelectedChild (instrumentIndex);
    else if (GetCount() > 0)
        SetSelectedChild (0);

    return index;
}

void SignalChainData::WriteXml (juce::XmlElement* element, int index, const juce::String& directory) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml (element);
    element->setAttribute (RackXml::index, index);
    element->setAttribute (RackXml::gain, gain);
    element->setAttribute (RackXml::pan, pan);
    element->setAttribute (RackXml::chainTranspose, transpose);
    element->setAttribute (RackXml::solo, flags.solo ? 1 : 0);
    // The mute caused by solo is not written, so only the chain's own mute comes back from a file.
    element->setAttribute (RackXml::mute, flags.mute ? 1 : 0);
    element->setAttribute (RackXml::lowKeyRange, lowKey);
    element->setAttribute (RackXml::highKeyRange, highKey);
    element->setAttribute (RackXml::inputMidiChannel, inputMidiChannel);
    // Without a target the attribute is left out, and ReadXml then starts from an empty text.
    if (targetChain != nullptr)
        element->setAttribute (RackXml::targetSignalChainUid, targetChain->GetUidString());
    element->setAttribute (RackXml::targetMidiChannel, targetMidiChannel);
    element->setAttribute (RackXml::signalChainType, chainType);
    element->setAttribute (RackXml::midiCompressionLow, compressionLow);
    element->setAttribute (RackXml::midiCompressionHigh, compressionHigh);
    element->setAttribute (RackXml::midiCompressionRatio, compressionRatio);
    element->setAttribute (RackXml::midiCompressionFullOn, compressionFullOn ? 1 : 0);

    for (int i = 0; i < GetCount(); ++i)
    {
        if (GetProgressWatcherStatus())
            break;
        if (auto* slot = GetProcessor (i))
            slot->WriteXml (element->createNewChildElement (RackXml::streamProcessor), i, directory);
    }
}

bool SignalChainData::Export (const juce::File& file, int index) const
{
    juce::XmlElement root (RackXml::signalChain);
    // The file's full path serves as the directory argument that is handed on to each slot.
    WriteXml (&root, index, file.getFullPathName());
    return SaveXmlFileSafely (root, file, false);
}

//==================================================================================================
// Processing.

void SignalChainData::Meter (int slotIndex, int midiFunction, int audioFunction, const MidiParticle* midi,
                             const AudioParticle* left, const AudioParticle* right) const
{
    auto* master = GetVUMeterMaster();
    if (master == nullptr || ! meteringOn.load() || IsApplicationClosing())
        return;

    const int type = meteringDataType.load();
    if (midi != nullptr && midi->GetEvent().HasMessage())
    {
        const auto* message = midi->GetEvent().GetMessage();
        // Status bytes below 0xA0 are note-off and note-on, whose level follows the velocity: 127
        // shows as 1 and 64 as about 0.504. Other messages show the full level. Only the particle
        // passed in is looked at, not those linked behind it.
        const float level = message->getRawDataSize() > 0 && message->getRawData()[0] < 0xA0
                                ? (float) (midi->GetVelocity() * 0.007874016)
                                : 1.0f;
        master->SetLevels (type, midiFunction, slotIndex, level, level);
    }

    // Sent even without audio, so that the meter gets a 0 and doesn't stay at its last level. MIDI
    // levels go out only when there is a message.
    master->SetLevels (type, audioFunction, slotIndex, left != nullptr ? (float) left->GetLevel() : 0.0f,
                       right != nullptr ? (float) right->GetLevel() : 0.0f);
}

void SignalChainData::Process()
{
    auto* midi = ioBox.TakeMidiInput (0);
    auto* left = ioBox.TakeAudioInput (0);
    auto* right = ioBox.TakeAudioInput (1);

    // If the chain is empty or each slot is passed over, the input audio reaches the output
    // unchanged.
    for (int i = 0; i < GetCount(); ++i)
    {
        // Counted while it runs; removals happen only outside the block (server lock).
        StreamProcessorData::Ptr slot = GetProcessor (i);
        if (slot == nullptr || ! slot->IsPluginAvailable())
            continue; // its input goes on to the next slot

        auto& box = slot->GetIOBox();
        if (midi != nullptr)
            box.PutMidiInput (midi, 0);
        if (left != nullptr)
            box.PutAudioInput (left, 0);
        if (right != nullptr)
            box.PutAudioInput (right, 1);

        // Metered before the slot runs, while the particles are still in its input box.
        Meter (i, DF_MIDI_INPUT_VU, DF_AUDIO_INPUT_VU, box.PeekMidiInput(), box.PeekAudioInput (0), box.PeekAudioInput (1));

        slot->Process();

        // These replace the three pointers even when they are null, so the next slot receives only
        // what this one put out.
        midi = box.TakeMidiOutput (0);
        left = box.TakeAudioOutput (0);
        right = box.TakeAudioOutput (1);

        Meter (i, DF_MIDI_OUTPUT_VU, DF_AUDIO_OUTPUT_VU, midi, left, right);
    }

    ioBox.PutMidiOutput (midi, 0); // chains have no MIDI output: the last MIDI is released
    ioBox.PutAudioOutput (left, 0);
    ioBox.PutAudioOutput (right, 1);
}

//==================================================================================================
// A drum pad's view of its chain.

SignalChainData* SignalChainData::OfDrumSound (const DrumSound* sound) noexcept
{
    // The cast isn't checked at run time, so a pad's chain must be a SignalChainData; the two pad
    // copy methods below rely on the same rule.
    return sound != nullptr ? static_cast<SignalChainData*> (sound->GetSignalChain()) : nullptr;
}

void SignalChainData::SetPadTransport (bool playing, double bpm, double seconds, double ppq, double barStart)
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* slot = GetProcessor (i))
        {
            // Unlike Process, this also reaches slots whose plug-in isn't available.
            slot->SetPlaying (playing);
            slot->SetTempo (bpm);
            slot->SetPosition (seconds, ppq, barStart);
        }
}

void SignalChainData::SetPadMetering (bool on) noexcept
{
    // The same type that AddProcessor gives the slots of a drum pad's chain.
    SetMetering (on, DT_DRUM_SOUND_STREAM_PROCESSOR);
}

void SignalChainData::CopyPadChainFrom (const DrumPadChain& other)
{
    CopyFrom (static_cast<const SignalChainData*> (&other));
}

void SignalChainData::CopyPadPluginsFrom (const DrumPadChain& other, bool create)
{
    CopyPluginsFrom (static_cast<const SignalChainData*> (&other), create);
}

void SignalChainData::ReadPadChainXml (const juce::XmlElement& element, const juce::String& folder)
{
    // A pad doesn't use the returned index, and with null no list of loaded slots is passed on.
    ReadXml (&element, folder, nullptr);
}

void SignalChainData::WritePadChainXml (juce::XmlElement& element) const
{
    // The index is fixed at 0, as reading the pad's chain ignores it.
    WriteXml (&element, 0, {});
}

void SignalChainData::ReleasePadChainParticles() noexcept
{
    // Empties the chain's own box only; the boxes of its slots are not touched.
    ioBox.ReleaseAllParticles();
}
