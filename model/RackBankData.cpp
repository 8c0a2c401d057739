/*
 * Keeps racks in order with the master rack last and works out which of them are silenced by a
 * solo. InsertRack and ReadXml both place racks through placeRack, which also selects; InsertRack
 * then recomputes the muting, while ReadXml does so once after its last rack. A solo change made
 * through SetRackSolo ends in the same recomputation. The solo memory holds the uids of racks that
 * the master rack's solo switched off, until it brings them back.
 */
#include "model/RackBankData.h"

#include "app/WorkerThreadPool.h"
#include "app/XmlChildAppender.h"
#include "app/XmlFileHelpers.h"
#include "model/ModelXmlNames.h"
#include "model/RackXmlNames.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
constexpr const char* kMasterRackName = "Master Rack";
constexpr const char* kNewRackName = "Rack 1";
} // namespace

RackBankData::RackBankData()
{
    SetOwnerKind (DT_INSTRUMENT_BANK);
    CreateMasterRack();
}

RackBankData::~RackBankData() = default;

// Simply the last rack, so it relies on the order that placeRack keeps. ReadXml checks the type
// because a file may end with another rack.
RackData* RackBankData::GetMasterRack() const
{
    return GetRack (GetCount() - 1);
}

RackData* RackBankData::CreateMasterRack()
{
    RackData::Ptr rack = new RackData (RackData::masterRack | RackData::audioRack);
    rack->SetName (kMasterRackName, true);
    rack->AddDefaultSignalChain();
    return InsertRack (rack.get(), -1);
}

RackData* RackBankData::AddNewRack (SoundData* item, int index)
{
    RackData::Ptr rack = new RackData (RackData::instrumentRack);
    // The chain is made before the rack joins, so the selection made on insertion already finds a
    // first chain to meter.
    rack->CreateSignalChain (item, -1);
    rack->SetName (kNewRackName, false);
    return InsertRack (rack.get(), index);
}

RackData* RackBankData::InsertRack (RackData* rack, int index)
{
    if (rack == nullptr)
        return nullptr;

    rack->SetParent (this);
    // A rack that is already in the bank stays at its place, and neither the selection nor the
    // muting is touched.
    if (IndexOfChildObject (rack) >= 0)
        return rack;

    placeRack (rack, index);
    RecomputeMuteBySolo();
    return rack;
}

void RackBankData::placeRack (RackData* rack, int index)
{
    int position = GetCount();
    if (! rack->IsMasterRack())
    {
        auto* last = GetRack (GetCount() - 1);
        const int limit = last != nullptr && last->IsMasterRack() ? GetCount() - 1 : GetCount();
        // With three racks, the last of them the master, limit is 2: index 0 stays 0, while -1 or
        // 5 becomes 2 and pushes the master to 3.
        position = index < 0 || index > limit ? limit : index;
    }

    InsertChild (rack, position);
    SetSelectedChild (position);
}

void RackBankData::RemoveChildAt (int index, bool keepSlot)
{
    auto* rack = index >= 0 ? GetRack (index) : nullptr;
    if (rack == nullptr || rack->IsMasterRack())
        return;

    // Done while the rack is still listed, so the others are freed from its solo before it goes.
    SetRackSolo (rack, false);
    ChildListData::RemoveChildAt (index, keepSlot);
}

void RackBankData::SetSelectedChild (int index)
{
    ChildListData::SetSelectedChild (index);
    // While a file is read only the base selection moves; ReadXml selects again at the end, which
    // runs the loop below once.
    if (reading)
        return;

    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i))
        {
            const bool chosen = i == selectedChild;
            rack->SetSelected (chosen);
            if (auto* chain = rack->GetSignalChain (0))
                chain->SetMetering (chosen, DT_STREAM_PROCESSOR);
            // The drum sampler of the chain is told once the built-in instruments land.
        }
}

//==================================================================================================
// Solo.

bool RackBankData::AnyRackSoloed() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i); rack != nullptr && ! rack->IsMasterRack() && rack->GetSolo())
            return true;
    return false;
}

bool RackBankData::AnyRackMuted() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i); rack != nullptr && rack->GetMute())
            return true;
    return false;
}

// For the master rack the flag is not set here, so each call with on true toggles the memory.
void RackBankData::SetRackSolo (RackData* rack, bool on)
{
    if (rack == nullptr || rack->GetSolo() == on)
        return;

    if (rack->IsMasterRack())
    {
        ToggleSoloMemory();
        return;
    }

    rack->SetSolo (on);
    // A solo chosen by hand makes the remembered set out of date.
    soloMemory.clear();
    RecomputeMuteBySolo();
}

void RackBankData::RecomputeMuteBySolo()
{
    const bool any = AnyRackSoloed();
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i); rack != nullptr && ! rack->IsMasterRack())
        {
            if (! any)
                rack->SetMuteBySolo (false);
            else if (! rack->GetSolo())
                rack->SetMuteBySolo (true);
        }
}

// With racks 1 and 3 soloed, the first call switches both off and remembers them, and the next
// switches both on again. Uids are kept instead of indexes, so moved racks are still found and
// removed ones are passed over.
void RackBankData::ToggleSoloMemory()
{
    if (AnyRackSoloed())
    {
        soloMemory.clear();
        for (int i = 0; i < GetCount(); ++i)
            if (auto* rack = GetRack (i); rack != nullptr && ! rack->IsMasterRack() && rack->GetSolo())
            {
                rack->SetSolo (false);
                soloMemory.add (rack->GetUid());
            }
    }
    else
    {
        for (int i = 0; i < GetCount(); ++i)
            if (auto* rack = GetRack (i); rack != nullptr && soloMemory.contains (rack->GetUid()))
                rack->SetSolo (true);
        soloMemory.clear();
    }

    // Otherwise the racks silenced by the old solo would stay silent.
    RecomputeMuteBySolo();
}

//==================================================================================================
// Copies and block helpers.

void RackBankData::CopyFrom (const RackBankData* other)
{
    if (other == nullptr || other == this)
        return;

    // Must follow the self test above, or a bank copied onto itself would lose its racks.
    ClearChildren();
    CopyListFrom (other);

    for (int i = 0; i < other->GetCount(); ++i)
        if (auto* source = other->GetRack (i))
        {
            RackData::Ptr rack = new RackData (source->GetRackType());
            // The rack is inserted before it is filled; the type given to its constructor is
            // enough to find its place.
            InsertRack (rack.get(), -1);
            rack->CopyFrom (source);
        }

    // Each insertion selects the new rack, so the source's selection is applied last.
    SetSelectedChild (other->selectedChild);
}

void RackBankData::CopyChainSettingsFrom (const RackBankData* other)
{
    if (other == nullptr)
        return;

    // Racks are paired by index and those beyond the shorter bank stay unchanged.
    for (int i = 0; i < GetCount() && i < other->GetCount(); ++i)
        if (auto* rack = GetRack (i))
            rack->CopyChainSettingsFrom (other->GetRack (i), false);
}

void RackBankData::PlayAutomation (double position)
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i))
            rack->GetAutomationSet()->Update (position);
}

void RackBankData::SetRampOffset (int samples)
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i))
            rack->SetRampOffset (samples);
}

// Sends take their signal from the ordinary racks, so the two maxima add up: racks of 100 and 300
// samples with a send of 50 give 350. The master rack is not included.
int RackBankData::GetMaxLatency() const
{
    int ordinary = 0, send = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* rack = GetRack (i); rack != nullptr && ! rack->IsMasterRack())
        {
            if (rack->IsSendRack())
                send = juce::jmax (send, rack->GetLatencySamples());
            else
                ordinary = juce::jmax (ordinary, rack->GetLatencySamples());
        }
    return ordinary + send;
}

//==================================================================================================
// XML.

void RackBankData::WriteXml (juce::XmlElement* element, const juce::String& directory) const
{
    if (element == nullptr)
        return;

    element->setAttribute (ModelXml::version, versionWritten);
    element->setAttribute (ModelXml::selectedChild, selectedChild);
    element->setAttribute (ModelXml::uid, GetUidString());

    XmlChildAppender racks (*element);
    for (int i = 0; i < GetCount(); ++i)
    {
        // A stop ends the list early, with the racks already written left in the element.
        if (GetProgressWatcherStatus())
            break;
        if (auto* rack = GetRack (i))
            rack->WriteXml (racks.Create (RackXml::rack), directory);
    }
}

// The old racks and the solo memory are gone even when this returns false.
bool RackBankData::ReadXml (const juce::XmlElement* element, const juce::String& directory,
                            juce::ReferenceCountedArray<StreamProcessorData>* loaded)
{
    ClearChildren();
    soloMemory.clear();
    if (! ChildListData::ReadXml (element))
        return false;

    // A rack just made is no child yet; solo muting, selection and metering are worked out once
    // for all: doing them per rack made a bank of many racks load in quadratic time.
    reading = true;
    for (auto* child : element->getChildIterator())
    {
        if (GetProgressWatcherStatus())
            break;

        if (IsXmlTag (*child, RackXml::rack) || IsXmlTag (*child, RackXml::masterRack))
        {
            RackData::Ptr rack = new RackData (0);
            // The rack is made with type 0 and learns its real type here, which placeRack needs to
            // tell a master rack.
            rack->ReadXml (child, directory, loaded);
            placeRack (rack.get(), -1);
        }
        AdvanceWorkerProgress();
    }
    reading = false;
    RecomputeMuteBySolo();

    auto* last = GetMasterRack();
    // Restores the closing master rack for a file that has none.
    if (last == nullptr || ! last->IsMasterRack())
        CreateMasterRack();

    SetSelectedChild (0);
    return true;
}
