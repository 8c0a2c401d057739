#include "tests/online/OnlineFixture.h"
#include "tests/ui/UiHarness.h"

#include "online/updater/AutoUpdateWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class AutoUpdate : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        PrepareXlibAsInTheProgram();
        // JUCE writes "\r\n" line ends unless told otherwise, and a carriage return after
        // "#!/bin/sh" would keep the script from starting. The file must be complete before the
        // next step, as the signature covers its bytes.
        installer.replaceWithText ("#!/bin/sh\necho ran > '" + marker.getFullPathName() + "'\n", false, false, "\n");
        ASSERT_TRUE (TlsStandIn::Run ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                                            TlsStandIn::Get().SigningKey().getFullPathName(), "-in", installer.getFullPathName(),
                                            "-out", signature.getFullPathName() }));
    }

    // forced adds the ForceUpdate element, and sig picks the file served as the signature. The
    // offer is dereferenced unchecked, so the reply has to yield one; its build 6115 is one above
    // the 6114 given to FromReply.
    std::unique_ptr<AutoUpdateWindow> Open (bool forced, const juce::File& sig)
    {
        SetScript ("{\"files/TinderBolt_Updater\": [{\"file\": " + juce::JSON::toString (installer.getFullPathName()) + "}],"
                   " \"files/TinderBolt_Updater.sig\": [{\"file\": " + juce::JSON::toString (sig.getFullPathName()) + "}]}");
        auto reply = juce::parseXML ("<R><BuildNumber>6115</BuildNumber><ChangeLog><E><T>A</T></E><E><T>-newline-</T></E><E><T>B</T></E></ChangeLog>"
                                     + juce::String (forced ? "<ForceUpdate> true </ForceUpdate>" : "")
                                     + "<InstallerSize>" + juce::String (installer.getSize()) + "</InstallerSize><InstallerURL>"
                                     + TlsStandIn::Get().Base() + "files/TinderBolt_Updater</InstallerURL></R>");
        auto offer = UpdateOffer::FromReply (*reply, 6114);
        return std::make_unique<AutoUpdateWindow> (*offer, library.Get(), TlsStandIn::Get().SigningPublicKey().loadFileAsString(), 1.0,
                                                   [this] (int id, int forced) { outcomes.emplace_back (id, forced); });
    }

    // Declared before the files because their initialisers use it, and members are initialised in
    // the order of declaration.
    TempFolder work;
    juce::File installer = work / "installer.sh", signature = work / "installer.sig", marker = work / "ran.marker";
    std::vector<std::pair<int, int>> outcomes;
};
}

TEST_F (AutoUpdate, TheOfferShowsItsChangeLogAndYesStartsTheSignedInstaller)
{
    auto window = Open (false, signature);
    auto& content = window->GetContent();
    EXPECT_EQ (content.getWidth(), 600);
    EXPECT_EQ (content.getHeight(), 194);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Centred across the usable area: with an area 1920 wide from 0 and a window 600 wide, x is
    // 960 - 300 = 660.
    EXPECT_EQ (window->getX(), area.getX() + area.getWidth() / 2 - window->getWidth() / 2);
    // The "-newline-" entry turns into an empty line between A and B. Carriage returns are dropped
    // so that the kind of line end does not matter.
    EXPECT_EQ (content.GetChangeLog().getText().removeCharacters ("\r"), "A\n\nB") << content.GetChangeLog().getText().length();
    EXPECT_TRUE (content.GetNoButton().isVisible());
    EXPECT_EQ (content.GetYesButton().getButtonText(), "Yes");
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (*window), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                                "update_offer"));

    // triggerClick() only posts the click, so nothing happens until messages are pumped.
    content.GetYesButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outcomes.empty(); }, 20000));
    EXPECT_EQ (outcomes, (std::vector<std::pair<int, int>> { { 28, 0 } }));
    // The script runs in a process of its own, so its marker may appear later than the outcome.
    EXPECT_TRUE (WaitUntil ([&] { return marker.existsAsFile(); }, 10000));
    EXPECT_EQ (window->getWidth(), 500);
}

TEST_F (AutoUpdate, AnUnsignedInstallerOpensTheProblemDialogAndNeverRuns)
{
    const auto empty = work / "empty.sig";
    empty.create();
    auto window = Open (true, empty);
    auto& content = window->GetContent();
    EXPECT_EQ (content.GetYesButton().getButtonText(), "Ok");
    EXPECT_FALSE (content.GetNoButton().isVisible());
    content.GetYesButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return content.GetProblemDialog() != nullptr; }, 20000));
    EXPECT_FALSE (content.isVisible());
    // No outcome is reported while the problem dialog is open; it follows only after the dialog's
    // button is clicked.
    EXPECT_TRUE (outcomes.empty());
    EXPECT_FALSE (marker.existsAsFile());
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (UiHarness::Snapshot (*content.GetProblemDialog()),
                                                GetSourceDirectory().getChildFile ("tests/online/golden"), "update_problem"));
    // Relies on the button being the second child of the dialog's content. If that order changes,
    // the cast gives null and the assertion ends the test before the click.
    auto* ok = dynamic_cast<juce::Button*> (content.GetProblemDialog()->getContentComponent()->getChildComponent (1));
    ASSERT_NE (ok, nullptr);
    ok->triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outcomes.empty(); }, 10000));
    EXPECT_EQ (outcomes, (std::vector<std::pair<int, int>> { { 29, 1 } }));
    EXPECT_FALSE (marker.existsAsFile());
}

TEST_F (AutoUpdate, NoDeclinesAndCancelEndsTheDownloadAtOnce)
{
    auto window = Open (false, signature);
    window->GetContent().GetNoButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outcomes.empty(); }, 10000));
    EXPECT_EQ (outcomes, (std::vector<std::pair<int, int>> { { 31, 0 } }));

    // Without this the next wait would end at once on the outcome of the first window.
    outcomes.clear();
    window = Open (true, signature);
    // Has to follow Open(), which sets a script of its own that serves the real installer.
    SetScript ("{\"files/TinderBolt_Updater\": [{\"fault\": \"stall\"}]}");
    auto& content = window->GetContent();
    content.GetYesButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([] { return ! TlsStandIn::Get().RequestsTo ("TinderBolt_Updater").empty(); }, 10000));
    content.GetCancelButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outcomes.empty(); }, 10000));
    EXPECT_FALSE (content.IsDownloading() && content.GetCancelButton().isVisible());
    // Cancel reports the same 31 as No; the second number is 1 because this offer is forced.
    EXPECT_EQ (outcomes, (std::vector<std::pair<int, int>> { { 31, 1 } }));
    EXPECT_FALSE (marker.existsAsFile());
}
