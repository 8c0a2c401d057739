/*
 * Holds one mixer rack: its signal chains, gain, pan, cut filters, sends, delay compensation and
 * automation. Most setters store a value and hand it on to the ioBox or a filter, so the field and
 * the processing agree; server properties pass through the same setters before the GUI and the
 * automation hear of them. Chains that join take their solo muting from the chains already there
 * and may target one another. CopyFrom and ReadXml therefore settle the targets only after the
 * last chain is in, and set the rack type before the gain because the type resets it.
 */
#include "model/RackData.h"

#include "app/NumericHelpers.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/RackBankData.h"
#include "model/RackXmlNames.h"
#include "model/TrackData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "effects/FFTProcessor.h"
#include "effects/SilenceDetector.h"
#include "effects/StereoSampleDelayQueue.h"
#include "effects/StereoSubtractiveFilter.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "plugins/SoundData.h"
#include "platform/Threading.h"

#include <unordered_map>

namespace
{
constexpr const char* kDefaultRackName = "Rack 1";
constexpr const char* kFixedChainName = "Master Chain";
constexpr const char* kChainName = "Signal Chain";
constexpr int kAnalyserSize = 512;
constexpr size_t kWavePairCapacity = 8192; // pairs per block and channel: 8192-sample blocks at one sample a pair
} // namespace

RackData::RackData (int type)
    : lowCutFilter (std::make_unique<StereoSubtractiveFilter> (0)),
      highCutFilter (std::make_unique<StereoSubtractiveFilter> (1)),
      fixedChain (new SignalChainData (SignalChainData::masterChain | SignalChainData::audioEffectChain)),
      automation (new AutomationSetData()),
      delayLine (std::make_unique<StereoSampleDelayQueue>()),
      analyser (std::make_unique<FFTProcessor> (kAnalyserSize)),
      silenceDetector (std::make_unique<SilenceDetector>())
{
    SetOwnerKind (DT_RACK);
    fixedChain->SetName (kFixedChainName, true);
    // The fixed chain gets this rack as its parent but is not inserted as a child, so code that
    // walks the chains has to deal with it separately, as GetLatencySamples does.
    fixedChain->SetParent (this);
    automation->SetParent (this);
    analyser->FeedOnlyWhileWatched();
    // Room is taken here so that filling up to this many entries later needs no allocation.
    restoreEntries.reserve ((size_t) maxRestoreEntries);
    for (auto& pairs : wavePairs)
        pairs.reserve (kWavePairCapacity);

    SetRackType (type);
    SetName (kDefaultRackName, false);
}

// Members are destroyed after this body, so the rack lets go of its chains while its ioBox and
// automation still exist.
RackData::~RackData()
{
    fixedChain = nullptr;
    ChildListData::ClearChildren();
    restoreEntries.clear();
}

int RackData::GetDataType() const { return DT_RACK; }

//==================================================================================================
// Type and settings.

void RackData::SetRackType (int type)
{
    // On an existing rack this also puts the gain back to -6 dB unless it is the master, so set
    // the gain afterwards, as CopyFrom and ReadXml do.
    rackType = type;

    // The instrument test comes first: it gives stereo audio and one MIDI input, an audio rack
    // gets no MIDI, and a rack of neither kind has no inputs. Each has a stereo output.
    if (IsInstrumentRack())
    {
        ioBox.SetNumAudioInputs (2);
        ioBox.SetNumMidiInputs (1);
    }
    else if (IsAudioRack())
    {
        ioBox.SetNumAudioInputs (2);
        ioBox.SetNumMidiInputs (0);
    }
    else
    {
        ioBox.SetNumAudioInputs (0);
        ioBox.SetNumMidiInputs (0);
    }
    ioBox.SetNumAudioOutputs (2);

    if (! IsMasterRack())
        gain = DecibelsToGain (-6.0);
    // Sent again even when unchanged, so that the ioBox holds the same gain and pan as the fields.
    SetGain (gain);
    SetPan (pan);
}

void RackData::SetGain (double linear)
{
    gain = linear;
    ioBox.SetAudioOutputGains (linear);
}

void RackData::SetPan (double x)
{
    pan = x;
    ioBox.SetBalance (x);
}

// The low cut stays at least cutGap below the high cut. A request that goes too far stops there
// and does not push the other: with the high cut at 0.5, asking for 0.8 gives 0.5 less the gap.
// The outer limit then keeps the result within 0 to 1.
void RackData::SetFilterLowCut (double x)
{
    lowCut = juce::jlimit (0.0, 1.0, juce::jmin (x, highCut - cutGap));
    lowCutFilter->SetPosition (lowCut);
}

// The mirror of SetFilterLowCut: the value stops at the low cut plus the gap. Because each cut
// limits the other, the order in which both are set matters.
void RackData::SetFilterHighCut (double x)
{
    highCut = juce::jlimit (0.0, 1.0, juce::jmax (x, lowCut + cutGap));
    highCutFilter->SetPosition (highCut);
}

// Sets this rack's flag only. Silencing the other racks is the bank's work, so a solo for a rack
// in a bank goes through RackBankData::SetRackSolo.
void RackData::SetSolo (bool on)
{
    flags.SetSolo (on);
}

void RackData::SetMute (bool on)
{
    // Notes still sounding are ended only if the flag call reports true, so repeating the same
    // state need not cut them off.
    if (flags.SetMute (on))
        ioBox.FlushHeldNotes (true);
}

void RackData::SetMuteBySolo (bool on)
{
    // A master rack is left out, since a solo elsewhere still has to be heard through it.
    if (! IsMasterRack() && flags.SetMuteBySolo (on))
        ioBox.FlushHeldNotes (true);
}

// The amount is a linear gain and negative ones become 0. An index out of range is ignored, and
// GetSendAmount answers 0 for it.
void RackData::SetSendAmount (int index, double amount)
{
    if (index >= 0 && index < GetSendCount())
        sends[(size_t) index].amount = juce::jmax (0.0, amount);
}

double RackData::GetSendAmount (int index) const
{
    return index >= 0 && index < GetSendCount() ? juce::jmax (0.0, sends[(size_t) index].amount) : 0.0;
}

// Can be null for a valid index too: a send read from a file has only a uid until
// SetSendTrackByUid links it.
TrackData* RackData::GetSendTrack (int index) const
{
    return index >= 0 && index < GetSendCount() ? sends[(size_t) index].track.get() : nullptr;
}

juce::String RackData::GetSendTrackUid (int index) const
{
    return index >= 0 && index < GetSendCount() ? sends[(size_t) index].uid : juce::String();
}

// Changes the send to this track or adds one. It compares track pointers, so sends read from a
// file have to be linked by SetSendTrackByUid first, or the same track gets a second entry.
void RackData::SetSendAmountForTrack (TrackData* track, double amount)
{
    if (track == nullptr)
        return;

    for (auto& send : sends)
        if (send.track == track)
        {
            send.amount = juce::jmax (0.0, amount);
            return;
        }

    sends.push_back ({ track, juce::jmax (0.0, amount), track->GetUidString() });
}

// Links the first send of this uid to the live track, keeping its amount. It adds nothing when no
// send matches.
void RackData::SetSendTrackByUid (TrackData* track)
{
    if (track == nullptr)
        return;

    const auto uid = track->GetUidString();
    for (auto& send : sends)
        if (send.uid == uid)
        {
            send.track = track;
            return;
        }
}

// Later sends move down by one index.
void RackData::RemoveSend (int index)
{
    if (index >= 0 && index < GetSendCount())
        sends.erase (sends.begin() + index);
}

void RackData::ClearSends()
{
    sends.clear();
}

// Negative delays count as 0. The wanted delay is stored even if the line has no room for it yet;
// GetDelayInEffect tells what the line really does.
void RackData::SetDelayCompensation (int samples, int blockSize)
{
    delayCompensation = juce::jmax (0, samples);
    // A line never built passes its particles unchanged, as one of no delay would: it is built
    // only once a delay is asked for.
    if (delayCompensation == 0 && delayLine->GetDelaySamples() == 0)
        return;
    // The block must not allocate: there a delay beyond the room waits for the message thread.
    if (delayLine->GetMaxDelay (blockSize) < delayCompensation && ! IsAudioThread())
        ReserveDelayCompensation (delayCompensation);
    delayLine->ChangeDelay (delayCompensation, blockSize);
}

// Allocates, so it belongs on a thread other than the audio thread, as the test in
// SetDelayCompensation ensures for its own call.
void RackData::ReserveDelayCompensation (int maxSamples)
{
    // Room for the largest block the engine runs, so that no change of the device's block size
    // needs a new line either.
    delayLine->Reserve (AudioInterfaceProcessor::maxBlockSize, maxSamples);
}

int RackData::GetDelayCompensationRoom (int blockSize) const noexcept
{
    return delayLine->GetMaxDelay (blockSize);
}

int RackData::GetDelayInEffect() const noexcept
{
    // A line that was not built reports 0 samples, and its delay is then not asked for.
    return delayLine->GetDelaySamples() > 0 ? delayLine->GetDelay() : 0;
}

// The chains run side by side, so only the slowest counts, and the fixed chain's latency comes on
// top: chains of 64 and 256 samples with a fixed chain of 32 give 288.
int RackData::GetLatencySamples() const
{
    int largest = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* chain = GetSignalChain (i))
            largest = juce::jmax (largest, chain->GetLatency());
    return largest + fixedChain->GetLatency();
}

// Reaches only the slots of the first chain; slots of further chains are not told.
void RackData::Freeze()
{
    frozen = true;
    ForEachSlotOfFirstChain ([] (StreamProcessorData& slot) { slot.Freeze(); });
}

void RackData::Unfreeze()
{
    frozen = false;
    ForEachSlotOfFirstChain ([] (StreamProcessorData& slot) { slot.RequestUnfreeze(); });
}

//==================================================================================================
// Server properties.

void RackData::SetProperty (int function, int index, const ServerValue& value)
{
    // Most values arrive as control positions, not as gains or pan values; each case converts and
    // then uses the ordinary setter, so limits and hand-over are the same as for a direct call.
    switch (function)
    {
        case DF_POST_GAIN:
            // The two constants have to match those in GetProperty, or a value read back would
            // differ from the one set. The send amount uses the same pair.
            SetGain (PositionToGain (value.GetDouble(), 0.8, -50.0));
            break;
        case DF_SOLO:
            // Inside a bank the solo has to go through it, as it mutes the other racks and handles
            // the master rack. A rack on its own just sets its flag.
            if (auto* bank = dynamic_cast<RackBankData*> (GetParent()))
                bank->SetRackSolo (this, value.GetBool());
            else
                SetSolo (value.GetBool());
            break;
        case DF_MUTE:
            SetMute (value.GetBool());
            break;
        case DF_FILTER_LOW_CUT:
            SetFilterLowCut (value.GetDouble());
            break;
        case DF_FILTER_HIGH_CUT:
            SetFilterHighCut (value.GetDouble());
            break;
        case DF_SEND_AMOUNT:
            SetSendAmount (index, PositionToGain (value.GetDouble(), 0.8, -50.0));
            break;
        case DF_PAN_LOGARITHMIC:
            // Maps 0 to 1 onto -1 to 1, so 0.5 is the centre. GetProperty goes back with (0 + 1) *
            // 0.5 = 0.5.
            SetPan (PositionToPan (2.0 * value.GetDouble() - 1.0));
            break;
        default:
            break;
    }

    NotifyGui (DT_TRACK, function);
    // Records the position as received, before conversion to a gain or pan.
    RecordAutomation (this, DT_TRACK, function, value.GetDouble(), -1);
}

ServerValue RackData::GetProperty (int function, int index)
{
    switch (function)
    {
        case DF_POST_GAIN:       return ServerValue::FromDouble (GainToPosition (gain, 0.8, -50.0));
        case DF_SOLO:            return ServerValue::FromBool (flags.solo);
        case DF_MUTE:            return ServerValue::FromBool (flags.mute);
        case DF_FILTER_LOW_CUT:  return ServerValue::FromDouble (lowCut);
        case DF_FILTER_HIGH_CUT: return ServerValue::FromDouble (highCut);
        case DF_SEND_AMOUNT:     return ServerValue::FromDouble (GainToPosition (GetSendAmount (index), 0.8, -50.0));
        case DF_PAN_LOGARITHMIC: return ServerValue::FromDouble ((PanToPosition (pan) + 1.0) * 0.5);
        // A function this rack does not know gives an empty value.
        default:                 return {};
    }
}

//==================================================================================================
// Chains.

void RackData::RemoveChild (int index, bool keepSlot)
{
    // A negative index means the selected chain. The fixed chain is refused.
    const int resolved = index < 0 ? GetSelectedChildIndex() : index;
    auto* chain = GetSignalChain (resolved);
    if (chain == nullptr || chain == fixedChain.get())
        return;

    // Chains that play into this one are released first, so none is left with a target that is no
    // longer in the rack.
    for (int i = 0; i < GetCount(); ++i)
        if (auto* other = GetSignalChain (i); other != nullptr && other != chain && other->GetTargetChain() == chain)
            other->SetTargetChain (nullptr, this);

    // Done while the chain still has its index: the solo is dropped and the muting of the others
    // worked out again without it.
    SetChainSolo (false, resolved);
    ChildListData::RemoveChild (resolved, keepSlot);
}

bool RackData::MoveChildRequest (int from, int to)
{
    auto* a = GetSignalChain (from);
    auto* b = GetSignalChain (to);
    // Both places must hold a chain, and the fixed chain does not take part in reordering.
    if (a == nullptr || b == nullptr || a == fixedChain.get() || b == fixedChain.get())
        return false;
    return ChildListData::MoveChildRequest (from, to);
}

// Returns the chain that is really in use. For the fixed kind that is the rack's own fixed chain,
// which takes over the settings, and the chain passed in does not join.
SignalChainData* RackData::AddSignalChain (SignalChainData* chain, int index)
{
    if (chain == nullptr)
        return nullptr;

    if (chain->IsChainTypeFlag16())
    {
        fixedChain->CopyFrom (chain);
        return fixedChain.get();
    }

    chain->SetParent (this);

    // The chain itself is skipped because it may already be a child of this rack.
    bool anySoloed = false;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* existing = GetSignalChain (i); existing != nullptr && existing != chain && existing->GetSolo())
            anySoloed = true;

    // A soloed newcomer silences the chains that are not soloed; one without solo is silenced if a
    // solo is already on. With A soloed, adding a plain B mutes B, and adding a soloed C leaves A
    // audible.
    if (chain->GetSolo())
    {
        for (int i = 0; i < GetCount(); ++i)
            if (auto* existing = GetSignalChain (i); existing != nullptr && existing != chain && ! existing->GetSolo())
                existing->SetMuteBySolo (true);
    }
    else if (anySoloed)
    {
        chain->SetMuteBySolo (true);
    }

    // A chain already in the rack is neither inserted twice nor moved, but it is still selected
    // below.
    if (IndexOfChildObject (chain) < 0)
        InsertChild (chain, index < 0 ? -1 : index);

    // A target that would now close a loop is dropped.
    if (auto* target = chain->GetTargetChain(); target != nullptr && ! chain->SetTargetChain (target, this))
        chain->SetTargetChain (nullptr, this);

    SetSelectedChild (IndexOfChildObject (chain));
    return chain;
}

// The rack type decides the kind of chain and of processor. A rack that is neither instrument nor
// audio rack gets none, and the result is null.
SignalChainData* RackData::CreateSignalChain (SoundData* item, int index)
{
    SignalChainData::Ptr chain;
    if (IsInstrumentRack())
    {
        chain = new SignalChainData (SignalChainData::instrumentChain);
        // The processor is added before the chain joins the rack.
        chain->AddProcessorForSound (DT_INSTRUMENT_PLUGIN, item, false);
    }
    else if (IsAudioRack())
    {
        chain = new SignalChainData (SignalChainData::audioEffectChain);
        chain->AddProcessorForSound (DT_AUDIO_EFFECT_PLUGIN, item, false);
    }
    else
    {
        return nullptr;
    }

    chain->SetName (kChainName, false);
    return AddSignalChain (chain.get(), index);
}

// As CreateSignalChain, but the chain starts without a processor.
void RackData::AddDefaultSignalChain()
{
    SignalChainData::Ptr chain;
    if (IsAudioRack())
        chain = new SignalChainData (SignalChainData::audioEffectChain);
    else if (IsInstrumentRack())
        chain = new SignalChainData (SignalChainData::instrumentChain);
    else
        return;

    chain->SetName (kChainName, false);
    AddSignalChain (chain.get(), -1);
}

// Works out the muting of all chains on each call, even when this flag did not change. With A, B
// and C, a solo on B mutes A and C; taking it off clears all three. The fixed kind is neither
// counted nor muted.
void RackData::SetChainSolo (bool on, int index)
{
    auto* chain = GetSignalChain (index);
    if (chain == nullptr)
        return;

    if (chain->GetSolo() != on)
        chain->SetSolo (on);

    bool anySoloed = false;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* c = GetSignalChain (i); c != nullptr && ! c->IsChainTypeFlag16() && c->GetSolo())
            anySoloed = true;

    for (int i = 0; i < GetCount(); ++i)
        if (auto* c = GetSignalChain (i); c != nullptr && ! c->IsChainTypeFlag16())
            c->SetMuteBySolo (anySoloed && ! c->GetSolo());
}

// Names a chain after what it holds. A chain outside this rack is ignored.
void RackData::UpdateChainName (SignalChainData* chain)
{
    if (chain == nullptr || IndexOfChildObject (chain) < 0)
        return;

    // Only a name that the user did not set may be replaced by that of an instrument or a slot.
    const bool free = ! chain->IsNameSetByUser() && chain != fixedChain.get();

    if (chain->IsChainTypeFlag1())
    {
        if (auto* instrument = chain->GetInstrument())
        {
            if (free)
                chain->SetName (instrument->GetName(), false);
        }
        else if (auto* target = chain->GetTargetChain())
        {
            // A chain without an instrument shows where it plays to, so a target called Bass gives
            // >>Bass. This replaces a user's name as well, and the flag is passed on unchanged.
            chain->SetName (">>" + target->GetName(), chain->IsNameSetByUser());
        }
        return;
    }

    // The first occupied slot gives the name; empty slots are skipped and later ones ignored.
    for (int i = 0; i < chain->GetCount(); ++i)
        if (auto* slot = chain->GetProcessor (i))
        {
            if (free)
                chain->SetName (slot->GetName(), false);
            return;
        }
}

// Chains are paired by index and those without a partner keep their settings. The targets follow
// last, since they are links between chains and not settings of a slot.
void RackData::CopyChainSettingsFrom (const RackData* other, bool withPlugin)
{
    if (other == nullptr)
        return;

    for (int i = 0; i < GetCount() && i < other->GetCount(); ++i)
        if (auto* chain = GetSignalChain (i))
            chain->CopySlotSettingsFrom (other->GetSignalChain (i), withPlugin);

    RelinkChainTargets (other, true);
}

// Carries the links over by position: if the other rack's chain 2 targets its chain 0, this rack's
// chain 2 targets its own chain 0. It needs the chains of both racks in the same order and already
// in place.
void RackData::RelinkChainTargets (const RackData* other, bool releaseForeign)
{
    if (other == nullptr)
        return;

    for (int i = 0; i < GetCount() && i < other->GetCount(); ++i)
    {
        auto* chain = GetSignalChain (i);
        auto* source = other->GetSignalChain (i);
        if (chain == nullptr || source == nullptr)
            continue;

        const int targetIndex = source->GetTargetChain() != nullptr ? other->IndexOfChildObject (source->GetTargetChain()) : -1;
        auto* own = targetIndex >= 0 ? GetSignalChain (targetIndex) : nullptr;

        // A target outside this rack is dropped only if releaseForeign is set; a target among the
        // rack's own chains stays when the source has none.
        if (own != nullptr && own != chain)
            chain->SetTargetChain (own, this);
        else if (auto* target = chain->GetTargetChain(); releaseForeign && target != nullptr && IndexOfChildObject (target) < 0)
            chain->SetTargetChain (nullptr, this);
    }
}

void RackData::ClearAutomation()
{
    // The curves let go of their targets before they are dropped, which matters for a curve that
    // something else still holds.
    automation->ClearAllTargets();
    automation->ClearChildren();
}

// Searches the automation set with its curves and points, then the rack, then the chains with
// their slots; the first match wins. An empty text finds nothing. With select, the parents inside
// the rack are selected too, so a slot found also selects its chain. The pointer returned holds no
// reference.
ServerObject* RackData::FindObjectByUid (const juce::String& uidText, bool select)
{
    if (uidText.isEmpty())
        return nullptr;

    if (automation->HasUidText (uidText))
        return automation.get();

    for (int c = 0; c < automation->GetNumCurves(); ++c)
        if (auto* curve = automation->GetCurve (c))
        {
            if (curve->HasUidText (uidText))
            {
                if (select)
                    automation->SetSelectedChild (c);
                return curve;
            }

            const int point = curve->IndexOfChildByUidText (uidText);
            if (point >= 0)
            {
                if (select)
                {
                    automation->SetSelectedChild (c);
                    curve->SetSelectedChild (point);
                }
                return curve->GetChild (point);
            }
        }

    if (HasUidText (uidText))
        return this;

    for (int i = 0; i < GetCount(); ++i)
        if (auto* chain = GetSignalChain (i))
        {
            if (chain->HasUidText (uidText))
            {
                if (select)
                    SetSelectedChild (i);
                return chain;
            }

            const int slot = chain->IndexOfChildByUidText (uidText);
            if (slot >= 0)
            {
                if (select)
                {
                    SetSelectedChild (i);
                    chain->SetSelectedChild (slot);
                }
                return chain->GetChild (slot);
            }
            // The drum sounds of a drum sampler are searched once the built-in instruments land.
        }

    return nullptr;
}

// Drops links to other objects but keeps the chains and curves, which go with the rack itself.
void RackData::PrepareForDeletion()
{
    automation->ClearAllTargets();
    restoreEntries.clear();
    restoreArmed = 0;
}

//==================================================================================================
// Copies and files.

void RackData::CopyFrom (const RackData* other)
{
    // Copying onto itself has to stop here, as the chains are cleared further down before they are
    // read from the source.
    if (other == nullptr || other == this)
        return;

    CopyListFrom (other);
    // Comes before SetGain, because the type resets the gain of all but a master rack.
    SetRackType (other->rackType);
    SetGain (other->gain);
    SetPan (other->pan);
    transpose = other->transpose;
    SetMute (other->flags.mute);
    SetSolo (other->flags.solo);
    // The high cut is set twice because each cut limits the other. With own low cut 0.6 and source
    // cuts 0.2 and 0.4, the first call gives 0.6 plus the gap, the low cut then drops to 0.2, and
    // only the last call reaches 0.4.
    SetFilterHighCut (other->highCut);
    SetFilterLowCut (other->lowCut);
    SetFilterHighCut (other->highCut);
    audioOutputLeft = other->audioOutputLeft;
    audioOutputRight = other->audioOutputRight;
    audioOutputAux1Left = other->audioOutputAux1Left;
    audioOutputAux1Right = other->audioOutputAux1Right;

    ChildListData::ClearChildren();
    for (int i = 0; i < other->GetCount(); ++i)
        if (auto* source = other->GetSignalChain (i))
        {
            SignalChainData::Ptr copy = new SignalChainData (source->GetChainType());
            copy->CopyFrom (source);
            auto* copiedInstrument = copy->GetInstrument();
            auto* sourceInstrument = source->GetInstrument();
            if (copiedInstrument != nullptr && ! copiedInstrument->HasSamePlugin (sourceInstrument))
                copy->GetIOBox().FlushHeldNotes (true);
            AddSignalChain (copy.get(), -1);
        }

    sends.clear();
    // The sends keep pointing to the same tracks as the source's; only the chains are duplicated.
    for (auto& send : other->sends)
        sends.push_back (send);

    automation->CopyFrom (other->automation.get());
    // Adding chains selects each in turn, so the source's selection is taken over afterwards.
    selectedChild = other->selectedChild;

    // The copy's chains target the copy's own chains, never those of the source rack.
    RelinkChainTargets (other, true);
}

bool RackData::ReadXml (const juce::XmlElement* element, const juce::String& directory,
                        juce::ReferenceCountedArray<StreamProcessorData>* loaded)
{
    // The old chains are gone even if the element cannot be read. Most attributes that are absent
    // leave the current value in place.
    ChildListData::ClearChildren();
    if (! ChildListData::ReadXml (element))
        return false;

    // The type goes first: it resets the gain that serves as the fallback on the next line, and
    // SetMuteBySolo below depends on it.
    SetRackType (GetIntAttributeSafely (*element, RackXml::rackType, rackType));
    SetGain (element->getDoubleAttribute (RackXml::gain, gain));
    SetPan (element->getDoubleAttribute (RackXml::pan, pan));
    forceMono = GetIntAttributeSafely (*element, RackXml::forceMono, forceMono ? 1 : 0) > 0;

    const double lowHigh = element->getDoubleAttribute (RackXml::filterLowHighCut, 0.0);
    if (lowHigh > 0.0)
        SetFilterLowCut (lowHigh);
    else if (lowHigh < 0.0)
        SetFilterHighCut (lowHigh);
    SetFilterLowCut (element->getDoubleAttribute (RackXml::filterLowCut, lowCut));
    SetFilterHighCut (element->getDoubleAttribute (RackXml::filterHighCut, highCut));

    // Two attribute names are accepted. If both are present the second read wins.
    transpose = GetIntAttributeSafely (*element, RackXml::chainTranspose, transpose);
    transpose = GetIntAttributeSafely (*element, RackXml::transpose, transpose);

    SetMuteBySolo (GetIntAttributeSafely (*element, RackXml::muteBySolo, flags.muteBySolo ? 1 : 0) > 0);
    SetMute (GetIntAttributeSafely (*element, RackXml::mute, flags.mute ? 1 : 0) > 0);
    SetSolo (GetIntAttributeSafely (*element, RackXml::solo, flags.solo ? 1 : 0) > 0);
    audioOutputLeft = GetIntAttributeSafely (*element, RackXml::audioOutputLeft, audioOutputLeft);
    audioOutputRight = GetIntAttributeSafely (*element, RackXml::audioOutputRight, audioOutputRight);
    audioOutputAux1Left = GetIntAttributeSafely (*element, RackXml::audioOutputAux1Left, audioOutputAux1Left);
    audioOutputAux1Right = GetIntAttributeSafely (*element, RackXml::audioOutputAux1Right, audioOutputAux1Right);
    SetPreSend (element->getBoolAttribute (RackXml::preSend, preSend));

    // The chains join as AddSignalChain adds them, with the solo muting worked out once for all
    // of them: per chain it was a pass over the rack, quadratic in a rack of many chains.
    for (auto* child : element->getChildIterator())
    {
        if (IsXmlTag (*child, RackXml::signalChain))
        {
            SignalChainData::Ptr chain = new SignalChainData (0);
            // The chain is made with type 0, so its kind can be tested only after this call.
            chain->ReadXml (child, directory, loaded);
            if (chain->IsChainTypeFlag16())
            {
                // The fixed chain exists already and takes over the contents; the chain just read
                // does not become a child.
                fixedChain->CopyFrom (chain.get());
                continue;
            }
            chain->SetParent (this);
            AppendNewChild (chain.get());
            if (auto* target = chain->GetTargetChain(); target != nullptr && ! chain->SetTargetChain (target, this))
                chain->SetTargetChain (nullptr, this);
        }
        else if (IsXmlTag (*child, ContentXml::automationSet))
        {
            automation->ReadXml (child);
        }
        else if (IsXmlTag (*child, RackXml::sendTrack))
        {
            // The track may not be known yet, so only the uid is kept and SetSendTrackByUid fills
            // in the pointer later.
            sends.push_back ({ nullptr, child->getDoubleAttribute (RackXml::sendAmount, 0.0),
                               UidTextAsWritten (child->getStringAttribute (RackXml::sendTrackUid, {})) });
        }
    }

    // Gives the result AddSignalChain would: as soon as one chain is soloed, those without solo
    // are muted.
    bool anySoloed = false;
    for (int i = 0; i < GetCount() && ! anySoloed; ++i)
        if (auto* chain = GetSignalChain (i))
            anySoloed = chain->GetSolo();
    if (anySoloed)
        for (int i = 0; i < GetCount(); ++i)
            if (auto* chain = GetSignalChain (i); chain != nullptr && ! chain->GetSolo())
                chain->SetMuteBySolo (true);

    // Has to wait for the last chain, since a chain may target one that comes later in the file.
    ResolveChainTargets();
    SetSelectedChild (0);
    return true;
}

// Turns the target texts kept by each chain into links. A text that matches no chain leaves the
// chain's target as it is.
void RackData::ResolveChainTargets()
{
    // The uid text names the target; files of older versions name it by its name. The first
    // chain of a uid or name is found through indexes made once, not a search per chain.
    std::unordered_map<juce::String, SignalChainData*> byUid, byName;
    for (int i = GetCount(); --i >= 0;)   // from the end, so the first of equal keys stays
        if (auto* chain = GetSignalChain (i))
        {
            byUid[chain->GetUidString()] = chain;
            byName[chain->GetName()] = chain;
        }
    const auto find = [] (const auto& index, const juce::String& key) -> SignalChainData*
    {
        const auto found = index.find (key);
        return found != index.end() ? found->second : nullptr;
    };

    // Starts at 1, so the first chain gets no target here.
    for (int i = 1; i < GetCount(); ++i)
    {
        auto* chain = GetSignalChain (i);
        if (chain == nullptr)
            continue;

        const auto& uidText = chain->GetTargetChainUidText();
        const auto& nameText = chain->GetTargetChainText();
        if (uidText.isEmpty() && nameText.isEmpty())
            continue;

        // The uid is tried first and the name serves when there is no uid or it matches nothing. A
        // chain that names itself is passed over below.
        SignalChainData* target = uidText.isNotEmpty() ? find (byUid, uidText) : nullptr;
        if (target == nullptr && nameText.isNotEmpty())
            target = find (byName, nameText);

        if (target != nullptr && target != chain)
            chain->SetTargetChain (target, this);
    }
}

// Writes what ReadXml takes back. The gain is stored as the linear value and not as a control
// position, so no conversion is involved.
void RackData::WriteXml (juce::XmlElement* element, const juce::String& directory) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml (element);
    element->setAttribute (RackXml::gain, gain);
    element->setAttribute (RackXml::pan, pan);
    element->setAttribute (RackXml::forceMono, forceMono ? 1 : 0);
    element->setAttribute (RackXml::filterLowCut, lowCut);
    element->setAttribute (RackXml::filterHighCut, highCut);
    element->setAttribute (RackXml::transpose, transpose);
    element->setAttribute (RackXml::solo, flags.solo ? 1 : 0);
    element->setAttribute (RackXml::muteBySolo, flags.muteBySolo ? 1 : 0);
    element->setAttribute (RackXml::mute, flags.mute ? 1 : 0);
    element->setAttribute (RackXml::audioOutputLeft, audioOutputLeft);
    element->setAttribute (RackXml::audioOutputRight, audioOutputRight);
    element->setAttribute (RackXml::audioOutputAux1Left, audioOutputAux1Left);
    element->setAttribute (RackXml::audioOutputAux1Right, audioOutputAux1Right);
    element->setAttribute (RackXml::rackType, rackType);

    if (! sends.empty())
    {
        // Written only with sends present, under one of two names; ReadXml looks for the preSend
        // one and otherwise keeps its current setting.
        element->setAttribute (preSend ? RackXml::preSend : RackXml::postSend, 1);
        // The uid comes from the linked track, so a send without a track is not written: link the
        // sends before saving.
        for (auto& send : sends)
            if (send.track != nullptr)
            {
                auto* child = AddXmlChild (element, RackXml::sendTrack);
                child->setAttribute (RackXml::sendTrackUid, send.track->GetUidString());
                child->setAttribute (RackXml::sendAmount, send.amount);
            }
    }

    for (int i = 0; i < GetCount(); ++i)
    {
        // A stop leaves out the remaining chains, but the automation below is still written.
        if (GetProgressWatcherStatus())
            break;
        if (auto* chain = GetSignalChain (i))
            chain->WriteXml (AddXmlChild (element, RackXml::signalChain), i, directory);
    }

    automation->WriteXml (AddXmlChild (element, ContentXml::automationSet));
}

bool RackData::SaveToFile (const juce::File& file) const
{
    // The root is the same kind of element the bank writes for each rack, so ReadXml handles both.
    juce::XmlElement root (RackXml::rack);
    WriteXml (&root, file.getFullPathName());
    return SaveXmlFileSafely (root, file, false);
}
