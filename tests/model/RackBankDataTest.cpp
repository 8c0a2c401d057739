/*
 * Exercises the bank that holds an ordered list of racks with one master rack kept at its end. The
 * tests insert, select, solo, remove, write, read and copy racks through RackBankData and judge
 * the outcome mostly by two short strings, one for the order and one for the solo state. Selection
 * drives metering, and soloing one rack sets the mute-by-solo flag of the others, so a change to
 * one rack has to be checked on its neighbours too. The latency test also depends on the global
 * options, which it resets before and after its work.
 */
#include "app/OptionsData.h"
#include "model/RackXmlNames.h"
#include "server/DataTypes.h"
#include "plugins/SoundData.h"
#include "plugins/PluginInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace MixerTest;

namespace
{
// Returns a counted pointer. Callers pass get() of the temporary straight to InsertRack, so the
// bank has to take its own reference before the statement ends. The true marks the name as set by
// the user.
RackData::Ptr namedRack (const juce::String& name, int type = 1)
{
    RackData::Ptr rack = new RackData (type);
    rack->SetName (name, true);
    return rack;
}

juce::String order (const RackBankData& bank)
{
    juce::StringArray names;
    for (int i = 0; i < bank.GetCount(); ++i)
        names.add (bank.GetRack (i)->GetName());
    return names.joinIntoString (" ");
}

// Gives one character for each rack except the last, which is the master: S for soloed, m for
// silenced by another's solo, and - for neither. Solo is tested first, so a soloed rack shows as S
// whatever its other flag says.
juce::String muteBySolo (const RackBankData& bank)
{
    juce::String flags;
    for (int i = 0; i < bank.GetCount() - 1; ++i)
        flags << (bank.GetRack (i)->GetSolo() ? "S" : bank.GetRack (i)->GetMuteBySolo() ? "m" : "-");
    return flags;
}
} // namespace

TEST (RackBank, NewRacksGoBeforeTheMasterRack)
{
    RackBankData::Ptr bank = new RackBankData();
    ASSERT_EQ (bank->GetCount(), 1);
    EXPECT_EQ (bank->GetMasterRack()->GetName(), "Master Rack");
    EXPECT_TRUE (bank->GetMasterRack()->IsNameSetByUser());
    EXPECT_EQ (bank->GetMasterRack()->GetRackType(), 18);
    EXPECT_EQ (bank->GetMasterRack()->GetCount(), 1) << "with its default chain";
    EXPECT_EQ (bank->GetOwnerKind(), DT_INSTRUMENT_BANK);

    // An index of -1 or one past the end means the last place before the master. A goes in first,
    // B at 0 pushes it back, and 100 is brought down to the slot after A, giving B A C. The rack
    // inserted last becomes the selected one.
    bank->InsertRack (namedRack ("A").get(), -1);
    bank->InsertRack (namedRack ("B").get(), 0);
    bank->InsertRack (namedRack ("C").get(), 100);
    EXPECT_EQ (order (*bank), "B A C Master Rack");
    EXPECT_EQ (bank->GetSelectedChildIndex(), 2);
    EXPECT_TRUE (bank->GetRack (2)->IsSelected());

    // The selected rack's first chain meters.
    bank->GetRack (0)->AddDefaultSignalChain();
    bank->SetSelectedChild (0);
    EXPECT_TRUE (bank->GetRack (0)->GetSignalChain (0)->IsMeteringOn());
    EXPECT_FALSE (bank->GetMasterRack()->GetSignalChain (0)->IsMeteringOn());
    // Index 3 is the master rack, so selecting it must switch off the metering of the rack
    // selected before.
    bank->SetSelectedChild (3);
    EXPECT_FALSE (bank->GetRack (0)->GetSignalChain (0)->IsMeteringOn());

    // The master rack stays; a new master rack would go last.
    bank->RemoveChildAt (3, false);
    EXPECT_EQ (bank->GetCount(), 4);
    bank->RemoveChildAt (-1, false);
    EXPECT_EQ (bank->GetCount(), 4);
    bank->RemoveChildAt (1, false);
    EXPECT_EQ (order (*bank), "B C Master Rack");
}

TEST (RackBank, SoloMuteBySoloAndTheSoloMemory)
{
    RackBankData::Ptr bank = new RackBankData();
    for (auto* name : { "A", "B", "C" })
        bank->InsertRack (namedRack (name).get(), -1);
    auto* master = bank->GetMasterRack();

    bank->SetRackSoloAt (0, true);
    EXPECT_EQ (muteBySolo (*bank), "Smm");
    EXPECT_FALSE (master->GetMuteBySolo());
    bank->SetRackSoloAt (0, false);
    EXPECT_EQ (muteBySolo (*bank), "---");

    // The master rack's solo remembers the soloed racks and brings them back.
    bank->SetRackSoloAt (0, true);
    bank->SetRackSoloAt (1, true);
    EXPECT_EQ (muteBySolo (*bank), "SSm");
    // On the master rack, solo works as a switch for the whole bank: the first call stores the
    // soloed racks and clears them, the next one restores them and empties the memory. The
    // master's own solo flag stays false, so IsSoloActive has to be asked to learn that solos are
    // being held back.
    bank->SetRackSolo (master, true);
    EXPECT_EQ (muteBySolo (*bank), "---") << "nothing stays silenced by the cleared solos";
    EXPECT_TRUE (bank->IsSoloActive());
    EXPECT_FALSE (bank->AnyRackSoloed());
    EXPECT_FALSE (master->GetSolo());
    bank->SetRackSolo (master, true);
    EXPECT_EQ (muteBySolo (*bank), "SSm");
    EXPECT_EQ (bank->GetSoloMemorySize(), 0);

    // Soloing any rack in between forgets the memory.
    bank->SetRackSolo (master, true);
    // A new solo while the memory is filled discards it, so A and B do not return and only C is
    // soloed. The two master calls that follow store and restore just that one.
    bank->SetRackSoloAt (2, true);
    EXPECT_EQ (bank->GetSoloMemorySize(), 0);
    EXPECT_EQ (muteBySolo (*bank), "mmS");
    bank->SetRackSolo (master, true);
    bank->SetRackSolo (master, true);
    EXPECT_EQ (muteBySolo (*bank), "mmS");

    // Removing a soloed rack un-solos it first; the master rack's solo through the property.
    bank->RemoveChildAt (2, false);
    EXPECT_EQ (muteBySolo (*bank), "--");
    // A solo set through the rack's property must reach the bank too, as the other rack's flag
    // shows.
    bank->GetRack (1)->SetProperty (DF_SOLO, -1, ServerValue::FromBool (true));
    EXPECT_EQ (muteBySolo (*bank), "mS");
    bank->GetRack (0)->SetMute (true);
    EXPECT_TRUE (bank->AnyRackMuted());
}

TEST (RackBank, TheBankElementKeepsTheOrderAndTheMasterRackLast)
{
    RackBankData::Ptr bank = new RackBankData();
    for (auto* name : { "A", "B", "C" })
        bank->InsertRack (namedRack (name).get(), -1);
    bank->SetSelectedChild (1);

    juce::XmlElement written (RackXml::bank);
    bank->WriteXml (&written, {});
    EXPECT_EQ (written.getIntAttribute ("selected_child"), 1);
    EXPECT_EQ (written.getStringAttribute ("uid"), bank->GetUidString());
    EXPECT_EQ (written.getNumChildElements(), 4);

    RackBankData::Ptr read = new RackBankData();
    ASSERT_TRUE (read->ReadXml (&written, {}, nullptr));
    EXPECT_EQ (order (*read), "A B C Master Rack");
    // The written selection of 1 is not taken over by a read, whereas CopyFrom below does keep it.
    EXPECT_EQ (read->GetSelectedChildIndex(), 0) << "reading selects the first rack";

    // Master first in the file: it still ends last.
    auto* masterElement = written.getChildElement (3);
    // The false detaches the element without deleting it, and inserting it again hands its
    // ownership back to the parent.
    written.removeChildElement (masterElement, false);
    written.insertChildElement (masterElement, 0);
    // Reading into a bank that is already filled replaces its racks instead of adding to them.
    read->ReadXml (&written, {}, nullptr);
    EXPECT_EQ (order (*read), "A B C Master Rack");

    // Without a master rack one is made; older files call a rack "master_rack".
    juce::XmlElement noMaster (RackXml::bank);
    noMaster.createNewChildElement (RackXml::masterRack)->setAttribute ("name", "Old");
    // The rack type decides what the element becomes, not its tag: with type 1 it is read as an
    // ordinary rack, and a master rack is then made behind it.
    noMaster.getChildElement (0)->setAttribute ("rack_type", 1);
    read->ReadXml (&noMaster, {}, nullptr);
    EXPECT_EQ (order (*read), "Old Master Rack");

    RackBankData::Ptr copy = new RackBankData();
    copy->CopyFrom (bank.get());
    EXPECT_EQ (order (*copy), "A B C Master Rack");
    EXPECT_EQ (copy->GetSelectedChildIndex(), 1);
    // The copy holds racks of its own, so editing one bank does not change the other.
    EXPECT_NE (copy->GetRack (0), bank->GetRack (0));

    RackBankData::Ptr failed = new RackBankData();
    // Even the master rack made by the constructor is gone after a failed read, so the bank must
    // not be used as if it still had one.
    EXPECT_FALSE (failed->ReadXml (nullptr, {}, nullptr));
    EXPECT_EQ (failed->GetCount(), 0) << "a failed read leaves no rack";
}

TEST (RackBank, LatencyOfOrdinaryAndSendRacks)
{
    GetOptions().SetDefaults();
    GetOptions().use_delay_compensation = true;
    RackBankData::Ptr bank = new RackBankData();

    // Builds a rack from the outside in: a chain, a slot in it, and a processor with the given
    // latency in the slot. The rack goes into the bank last, when its latency is already set.
    auto rackWithLatency = [&] (int type, int samples) {
        RackData::Ptr rack = new RackData (type);
        SignalChainData::Ptr chain = new SignalChainData (2);
        rack->AddSignalChain (chain.get(), -1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (3);
        chain->AddProcessor (slot.get(), -1);
        AttachNew<TestProcessor> (*slot, 2, 2, 2)->SetLatency (samples);
        bank->InsertRack (rack.get(), -1);
        return rack;
    };
    // The two racks of type 2 run side by side, so only the larger latency counts, and that of the
    // type 6 rack is added to it: max(100, 300) + 50 = 350. With the slot in b bypassed it is 100
    // + 50 = 150.
    auto a = rackWithLatency (2, 100), b = rackWithLatency (2, 300), s = rackWithLatency (6, 50);
    EXPECT_EQ (bank->GetMaxLatency(), 350);
    b->GetSignalChain (0)->GetProcessor (0)->SetBypass (true);
    EXPECT_EQ (bank->GetMaxLatency(), 150) << "a bypassed slot adds none";
    GetOptions().use_delay_compensation = false;
    EXPECT_EQ (bank->GetMaxLatency(), 0) << "without the option";
    // The options are global, so the defaults are put back for the tests that run later.
    GetOptions().SetDefaults();
}

TEST (RackBank, ANewRackGetsAChainForTheSound)
{
    const ScopedType compressor (1);
    SoundData::Ptr sound = new SoundData();
    sound->SetName ("Compressor", false);
    PluginInfo entry;
    entry.description = BuiltIn (1);
    sound->SetPluginInfo (&entry);

    RackBankData::Ptr bank = new RackBankData();
    auto* rack = bank->AddNewRack (sound.get(), -1);
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (bank->GetRack (0), rack);
    EXPECT_EQ (rack->GetName(), "Rack 1");
    EXPECT_FALSE (rack->IsNameSetByUser());
    ASSERT_EQ (rack->GetCount(), 1);
    auto* chain = rack->GetSignalChain (0);
    EXPECT_EQ (chain->GetName(), "Signal Chain");
    EXPECT_TRUE (chain->IsChainTypeFlag1());
    // The instrument may be made by a job after AddNewRack has returned, so messages are pumped
    // until it exists and has no pending jobs. The pointer is tested first because the chain can
    // still be empty.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return chain->GetInstrument() != nullptr && chain->GetInstrument()->GetNumPendingJobs() == 0; }, 5000));
    EXPECT_EQ (chain->GetInstrument()->GetInternalPluginType(), 1) << "made by the slot's job (at once without the pools)";

    // Found by uid text, and selected on the way when asked.
    rack->AddDefaultSignalChain();
    // A second chain was added just before. Passing true selects the chain on the way to the
    // match, which is why index 0 is selected afterwards. The rack itself and its automation set
    // can be found as well, and an unknown uid gives null.
    EXPECT_EQ (rack->FindObjectByUid (chain->GetInstrument()->GetUidString(), true), chain->GetInstrument());
    EXPECT_EQ (rack->GetSelectedChildIndex(), 0);
    EXPECT_EQ (rack->FindObjectByUid (rack->GetUidString(), false), rack);
    EXPECT_EQ (rack->FindObjectByUid (rack->GetAutomationSet()->GetUidString(), false), rack->GetAutomationSet());
    EXPECT_EQ (rack->FindObjectByUid (juce::Uuid().toString(), false), nullptr);
}

TEST (RackBank, AReadBankSelectsItsFirstRackAndMutesBySoloFromTheSolos)
{
    RackBankData::Ptr bank = new RackBankData();
    for (auto* name : { "A", "B", "C" })
        bank->InsertRack (namedRack (name).get(), -1);
    bank->GetRack (1)->SetSolo (true);
    // C is selected before writing, so a first rack that is selected after the read cannot come
    // from the file.
    bank->SetSelectedChild (2);

    juce::XmlElement written (RackXml::bank);
    bank->WriteXml (&written, {});
    // The file's own mute-by-solo flags are stale: the read works them out from the solos.
    for (auto* rack : written.getChildIterator())
        rack->setAttribute (RackXml::muteBySolo, 0);

    RackBankData::Ptr read = new RackBankData();
    ASSERT_TRUE (read->ReadXml (&written, {}, nullptr));
    EXPECT_EQ (muteBySolo (*read), "mSm");
    for (int i = 0; i < read->GetCount(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (read->GetRack (i)->IsSelected(), i == 0);
        // A rack may have no chain, so metering is checked only where there is one. The master's
        // chain must stay off as well.
        if (auto* chain = read->GetRack (i)->GetSignalChain (0))
            EXPECT_EQ (chain->IsMeteringOn(), i == 0);
    }
}
