// What re-linking the master bus leaves connected: the current song's sends find their send
// tracks again by uid (as after an undo put copies of the tracks back), other songs wait for
// their own turn, and the master bus's chains belong to it again.

#include "model/ModelXmlNames.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

#include <gtest/gtest.h>

namespace
{
/** A song of an instrument track whose rack sends to a send track at amount 0.5. */
struct SendingSong
{
    explicit SendingSong (SetData& set, const char* name)
    {
        song = set.AddNewSong (name, -1);
        lead = song->AddNewTrack (1, {});
        send = song->AddNewTrack (4, {}); // a send track
        lead->GetOutputRack()->SetSendAmountForTrack (send, 0.5);
    }

    /** Puts a copy of the send track with the same uid in the original's place, as an undo of
        the track list does; the rack still points at the original. */
    TrackData* ReplaceSendTrack()
    {
        TrackData::Ptr copy = new TrackData (TrackData::audioKind | TrackData::sendKind);
        juce::XmlElement common ("track");
        common.setAttribute (ModelXml::uid, send->GetUidString());
        copy->ServerObject::ReadXml (&common);
        copy->SetOutputRack (send->GetOutputRack());
        const int index = song->IndexOfChildObject (send);
        original = send;
        song->RemoveChildAt (index, false);
        song->InsertTrack (copy.get(), index);
        return copy.get();
    }

    SongData* song = nullptr;
    TrackData *lead = nullptr, *send = nullptr;
    TrackData::Ptr original;
};
} // namespace

TEST (SetData, ReconnectingTheMasterBusRelinksTheCurrentSongsSendsByUid)
{
    SetData::Ptr set (new SetData());
    // Each song becomes current as it is added: the switch guard sees seconds pass between them.
    std::int64_t now = 0;
    set->SetClock ([&now] { return now += 1000; });
    SendingSong other (*set, "Other");
    SendingSong current (*set, "Current");
    ASSERT_EQ (set->GetSong (-1), current.song);

    auto* rack = current.lead->GetOutputRack();
    // A second entry whose track is in no song keeps what it had.
    TrackData::Ptr gone = new TrackData (TrackData::audioKind | TrackData::sendKind);
    rack->SetSendAmountForTrack (gone.get(), 0.25);
    auto* copy = current.ReplaceSendTrack();
    auto* otherCopy = other.ReplaceSendTrack();
    ASSERT_EQ (rack->GetSendTrack (0), current.original.get());

    set->ReconnectMasterBus();

    ASSERT_EQ (rack->GetSendCount(), 2);
    EXPECT_EQ (rack->GetSendTrack (0), copy);
    EXPECT_DOUBLE_EQ (rack->GetSendAmount (0), 0.5);
    EXPECT_EQ (rack->GetSendTrack (1), gone.get());
    EXPECT_DOUBLE_EQ (rack->GetSendAmount (1), 0.25);
    auto* otherRack = other.lead->GetOutputRack();
    EXPECT_EQ (otherRack->GetSendTrack (0), other.original.get()) << "only the current song is re-linked";
    EXPECT_NE (otherRack->GetSendTrack (0), otherCopy);
    EXPECT_EQ (current.song->GetRackBank()->GetMasterRack()->GetSendCount(), 0);
}

TEST (SetData, ReconnectingTheMasterBusGivesItsChainsBackToIt)
{
    SetData::Ptr set (new SetData()); // no song: only the bus is seen to
    auto* bus = set->GetMasterBus();
    ASSERT_NE (bus, nullptr);
    bus->AddSignalChain (new SignalChainData (1), -1);
    ASSERT_EQ (bus->GetCount(), 2);

    // A chain seen through another rack for a while (a paste or a drag) comes back.
    RackData::Ptr elsewhere = new RackData (RackData::audioRack);
    for (int i = 0; i < bus->GetCount(); ++i)
        bus->GetSignalChain (i)->SetParent (elsewhere.get());

    set->ReconnectMasterBus();

    for (int i = 0; i < bus->GetCount(); ++i)
        EXPECT_EQ (bus->GetSignalChain (i)->GetParent(), bus) << "chain " << i;
}
