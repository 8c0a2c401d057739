// The USB keyboard link on the scripted driver: panel files rewrite the keyboard's controls,
// lights go back to their state at the open, light requests from the audio thread reach the
// driver on the link's thread, and closing never waits on a reader that is still running.

#include "app/OptionsData.h"
#include "engine/KeyboardPanelList.h"
#include "engine/QVMidiDriverInterface.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/FakeKeyboardDriver.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
// The panel's nickname joins it to the preset below, and its id is the product id the tests give
// their device. The control types show up in the events as kinds: 10 gives 0, 11 gives 2 and 12
// gives 3.
const char* const layoutXml = R"(<?xml version="1.0"?>
<panel_layout_list>
  <panel id="77" nickname="Pad77">
    <cc_entry cc_number="10" type="knob pot"/>
    <cc_entry cc_number="11" type="button"/>
    <cc_entry cc_number="12" type="knob encoder"/>
    <cc_entry cc_number="13" type="horizontal slider"/>
  </panel>
</panel_layout_list>)";

// A map applies to the layout whose nickname equals its layout_name. The channel attribute is the
// status nibble itself, so "2" turns 0xB0 into 0xB2, and without the attribute the nibble is 0.
// Controller 99 has an entry here but none in the layout.
const char* const presetXml = R"(<?xml version="1.0"?>
<preset>
  <map layout_name="Pad77" name="Live Set">
    <cc_entry name="Cutoff" cc_number="10" mapped_cc_number="20" channel="2"/>
    <cc_entry name="Kick" cc_number="11" channel="2"><note_with_velocity note="36"/></cc_entry>
    <cc_entry name="Lead" cc_number="12" mapped_cc_number="5"><note note="40"/></cc_entry>
    <cc_entry name="Nowhere" cc_number="99" mapped_cc_number="1"/>
  </map>
  <map layout_name="Unknown" name="Ignored"/>
</preset>)";

// The fields stand in the order of OnMidiEvent's parameters, because both the callback and the
// expected values fill them by position. The last one keeps the controller or note number as it
// came in, before mapping.
struct Event
{
    int deviceId, kind, status, data1, data2, controlKind, incoming;
    bool operator== (const Event& o) const
    {
        return deviceId == o.deviceId && kind == o.kind && status == o.status && data1 == o.data1 && data2 == o.data2
               && controlKind == o.controlKind && incoming == o.incoming;
    }
};

// googletest prints a failed comparison through this. The status is in hex to show message and
// channel as separate digits; std::hex sticks to the stream, so std::dec must follow it.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << "{id " << e.deviceId << " kind " << e.kind << " " << std::hex << e.status << std::dec << " " << e.data1 << " "
               << e.data2 << " control " << e.controlKind << " from " << e.incoming << "}";
}

class RecordingCallback : public QVMidiCallback
{
public:
    void OnMidiEvent (int deviceId, int kind, int status, int data1, int data2, int controlKind, int incoming) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back ({ deviceId, kind, status, data1, data2, controlKind, incoming });
    }

    // Polls until n events are there, then hands over the whole list and leaves an empty one, so
    // the result can hold more than n. There is no time limit here: if the events never come, the
    // call does not return.
    std::vector<Event> TakeAtLeast (size_t n)
    {
        for (;;)
        {
            {
                // The lock lives in this inner block only, so it is free during the yield and
                // OnMidiEvent can add to the list.
                const std::lock_guard<std::mutex> sl (lock);
                if (events.size() >= n)
                    return std::exchange (events, {});
            }
            std::this_thread::yield();
        }
    }

private:
    std::mutex lock;
    std::vector<Event> events;
};

/** A driver, the panel files in a folder of the test's, and the link closed at the end. */
struct LinkRig
{
    // Sets up the folder and the driver but does not connect, so a test can add devices and change
    // the files before it calls ConnectKeyboards.
    explicit LinkRig (bool withPanels = true)
    {
        folder.createDirectory();
        if (withPanels)
        {
            folder.getChildFile ("panel_layout.xml").replaceWithText (layoutXml);
            folder.getChildFile ("panel_preset.xml").replaceWithText (presetXml);
        }
        SetPanelFileFolder (folder);
        SetKeyboardDriver (&driver);
    }

    // The links are closed first, while the driver and the callback they use still exist; members
    // are destroyed only after this body. The driver, the folder and the options are global and
    // would otherwise carry over into the next test.
    ~LinkRig()
    {
        DisconnectKeyboards();
        SetKeyboardDriver (nullptr);
        SetPanelFileFolder ({});
        GetOptions().invert_sustain = false;
        GetOptions().invert_expression = false;
    }

    // temp must be declared before folder, whose initialiser reads it.
    TempFolder temp;
    juce::File folder = temp / "Program";
    FakeKeyboardDriver driver;
    RecordingCallback callback;
};
} // namespace

TEST (KeyboardLink, ThePanelFilesRewriteTheControlsAndTheirKinds)
{
    LinkRig rig;
    rig.driver.AddDevice (0, 77);
    ASSERT_TRUE (ConnectKeyboards (&rig.callback));
    EXPECT_TRUE (IsKeyboardConnected());
    // Set after the connect on purpose: the pedal case below expects an open link to follow the
    // option.
    GetOptions().invert_sustain = true;

    struct Case
    {
        const char* name;
        std::array<int, 4> in;
        Event out;
    };
    // The first case traced: controller 10 has a preset entry with number 20 and channel 2, so
    // 0xB0 10 99 leaves as 0xB2 20 99, with kind 0 for the pot and 10 as the incoming number. The
    // pedal cases start with 27 instead of 11 and skip the panel's entries: controller 11 stays a
    // controller there, although the preset makes it note 36.
    const std::vector<Case> cases = {
        { "mapped to controller 20 on nibble 2", { 11, 0xB0, 10, 99 }, { 77, 11, 0xB2, 20, 99, 0, 10 } },
        { "note_with_velocity 36 becomes a note-on", { 11, 0xB0, 11, 80 }, { 77, 11, 0x92, 36, 80, 2, 11 } },
        { "a plain note child gives a note too", { 11, 0xB0, 12, 7 }, { 77, 11, 0x90, 40, 7, 3, 12 } },
        { "a control without an entry is controller 0 on channel 1", { 11, 0xB0, 30, 5 }, { 77, 11, 0xB0, 0, 5, -1, 30 } },
        { "controllers on other channels pass unchanged", { 11, 0xB3, 10, 5 }, { 77, 11, 0xB3, 10, 5, 0, 10 } },
        { "invert_sustain turns a pedal's 0 into 127", { 27, 0xB0, 64, 0 }, { 77, 27, 0xB0, 64, 127, -1, 64 } },
        { "the expression pedal is a pot and not inverted", { 27, 0xB0, 11, 10 }, { 77, 27, 0xB0, 11, 10, 0, 11 } },
        { "a note passes unchanged", { 9, 0x90, 60, 100 }, { 77, 9, 0x90, 60, 100, -1, 60 } },
    };
    std::vector<std::array<int, 4>> in;
    for (const auto& c : cases)
        in.push_back (c.in);
    rig.driver.PushEvents (0, in);
    // The events went in as one batch, so out[i] belongs to cases[i]. The size is asserted before
    // the loop because it indexes out by the cases' count.
    const auto out = rig.callback.TakeAtLeast (cases.size());
    ASSERT_EQ (out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (out[i], cases[i].out) << cases[i].name;

    EXPECT_EQ (GetPanelPresetName (77), "Live Set");
    EXPECT_EQ (GetPanelControlLabel (77, 10), "Cutoff");
    EXPECT_EQ (GetPanelControlLabel (77, 13), "Crossfader") << "the layout's label where the preset has none";
    // The preset does name 99 "Nowhere", but an entry for a control the layout lacks gives no
    // label.
    EXPECT_EQ (GetPanelControlLabel (77, 99), "");
    EXPECT_EQ (GetPanelPresetName (5), "");
}

TEST (KeyboardLink, DamagedOrMissingPanelFilesLeaveTheDefaults)
{
    for (const bool damaged : { false, true })
    {
        SCOPED_TRACE (damaged ? "damaged files" : "no files");
        LinkRig rig (false);
        if (damaged)
        {
            // The layout breaks off inside a tag and the preset is no XML at all, so neither can
            // be parsed.
            rig.folder.getChildFile ("panel_layout.xml").replaceWithText ("<panel_layout_list><panel id=\"77\"");
            rig.folder.getChildFile ("panel_preset.xml").replaceWithText (juce::String ("\x01\x02 not xml"));
        }
        rig.driver.AddDevice (0, 77);
        ASSERT_TRUE (ConnectKeyboards (&rig.callback));
        rig.driver.PushEvents (0, { { 11, 0xB0, 10, 99 } });
        const auto out = rig.callback.TakeAtLeast (1);
        ASSERT_EQ (out.size(), 1u);
        // The default is not a pass-through: controller 10 on the first channel becomes controller
        // 0 with kind -1, and only the value 99 and the incoming number survive.
        EXPECT_EQ (out[0], (Event { 77, 11, 0xB0, 0, 99, -1, 10 }));
        EXPECT_EQ (GetPanelPresetName (77), "");
    }
}

TEST (KeyboardLink, LightsAreDoneOnTheLinksThreadOnceAndRestoredAtTheClose)
{
    LinkRig rig;
    rig.driver.AddDevice (0, 77);
    // Light 5 starts lit and light 6 dark. The test then switches both to the opposite, so the
    // restore at the close shows in each direction.
    rig.driver.SetLight (0, 5, true, true);
    rig.driver.SetLight (0, 6, true, false);
    ASSERT_TRUE (ConnectKeyboards (&rig.callback));
    // Drops what the open itself logged, so the counts below hold only the requests made
    // afterwards.
    rig.driver.ClearLog();

    // Starts at -1 so that the check for 0 passes only if the thread stored a count.
    int allocations = -1;
    std::thread::id audioThread;
    std::thread audio ([&] {
        audioThread = std::this_thread::get_id();
        const ScopedAllocationCounter counter;
        SetHardwareButtonLight (77, 6, true);
        SetHardwareButtonLight (77, 6, true);
        SetHardwareButtonLight (77, 5, false);
        SetHardwareButtonLight (0, 5, true); // no keyboard has product id 0
        SendMidiToKeyboard (0xB0, 7, 100);
        allocations = counter.GetTotal();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    // The calls above only hand their requests over; the driver's log is complete once the link's
    // thread has worked them off.
    WaitForKeyboardRequests();

    const auto lights = rig.driver.GetLog (KeyboardDriver::setLight);
    ASSERT_EQ (lights.size(), 2u) << "a repeated state sends one request";
    EXPECT_EQ (lights[0].input, (std::vector<juce::uint8> { 6, 127 }));
    EXPECT_EQ (lights[1].input, (std::vector<juce::uint8> { 5, 0 }));
    for (const auto& light : lights)
        EXPECT_NE (light.thread, audioThread) << "the driver request and its pause are the link's";
    const auto midi = rig.driver.GetLog (KeyboardDriver::sendMidi);
    ASSERT_EQ (midi.size(), 1u);
    // The link puts the status's high nibble in front of the message: 0xB0 gives 0x0B.
    EXPECT_EQ (midi[0].input, (std::vector<juce::uint8> { 0x0B, 0xB0, 7, 100 }));
    EXPECT_TRUE (rig.driver.IsLit (0, 6));
    EXPECT_FALSE (rig.driver.IsLit (0, 5));

    DisconnectKeyboards();
    EXPECT_TRUE (rig.driver.IsLit (0, 5)) << "back to its state at the open";
    EXPECT_FALSE (rig.driver.IsLit (0, 6));
    EXPECT_EQ (rig.driver.GetNumOpenHandles(), 0);
}

TEST (KeyboardLink, AtMostNineLinksAndTheSecondaryTakesTheMidiWithoutThem)
{
    {
        // Each block has a rig of its own, whose destructor closes the links and clears the global
        // driver before the next block starts.
        LinkRig rig;
        for (int i = 0; i < 10; ++i)
            rig.driver.AddDevice (i, 100 + i);
        ASSERT_TRUE (ConnectKeyboards (&rig.callback));
        EXPECT_EQ (rig.driver.GetNumOpenHandles(), 9);
        ASSERT_TRUE (ConnectKeyboards (&rig.callback)) << "connecting again reopens";
        EXPECT_EQ (rig.driver.GetNumOpenHandles(), 9);
        DisconnectKeyboards();
        EXPECT_EQ (rig.driver.GetNumOpenHandles(), 0);
    }
    {
        LinkRig rig;
        rig.driver.AddDevice (3, 9, true);
        EXPECT_FALSE (ConnectKeyboards (&rig.callback)) << "a secondary device alone is no regular link";
        EXPECT_FALSE (IsKeyboardConnected());
        SendMidiToKeyboard (0xB1, 2, 3);
        WaitForKeyboardRequests();
        const auto midi = rig.driver.GetLog (KeyboardDriver::sendMidi);
        ASSERT_EQ (midi.size(), 1u);
        // The message goes to the device at index 3, even though ConnectKeyboards returned false
        // and IsKeyboardConnected says no.
        EXPECT_EQ (midi[0].index, 3);
    }
    {
        LinkRig rig;
        rig.driver.AddDevice (0, 1);
        rig.driver.SetFailing (KeyboardDriver::registerEvent, true);
        EXPECT_FALSE (ConnectKeyboards (&rig.callback)) << "a link that cannot be woken does not open";
        // The failure comes after the device could be opened, so the count checks that no handle
        // stays behind.
        EXPECT_EQ (rig.driver.GetNumOpenHandles(), 0);
    }
}

TEST (KeyboardLink, ACloseReturnsWhileTheReaderWaitsOrReads)
{
    LinkRig rig;
    rig.driver.AddDevice (0, 77);
    rig.driver.AddDevice (1, 78);
    // Even rounds feed device 0 and ask for an event before closing; odd rounds feed device 1 and
    // close straight away.
    for (int round = 0; round < 20; ++round)
    {
        // Asserted before the feeder exists: leaving the test with a joinable std::thread would
        // end the whole program.
        ASSERT_TRUE (ConnectKeyboards (&rig.callback));
        std::atomic<bool> feeding { true };
        std::thread feeder ([&] {
            while (feeding.load())
                rig.driver.PushEvents (round % 2, { { 11, 0xB0, 10, round } });
        });
        if (round % 2 == 0)
            rig.callback.TakeAtLeast (1); // the reader is busy reading
        DisconnectKeyboards();             // a hang fails through the test's time-out
        // The feeder stops only after the close has returned, so the events keep coming all
        // through it.
        feeding.store (false);
        feeder.join();
        EXPECT_EQ (rig.driver.GetNumOpenHandles(), 0);
    }
    EXPECT_EQ (rig.driver.GetNumRequestsOnClosedHandles(), 0) << "no reader ran on after its device closed";
}
