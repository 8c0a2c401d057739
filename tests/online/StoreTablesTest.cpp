/*
 * Feeds small XML replies to the store's tab and bundle tables and checks what their lookups
 * answer. Reading a table and making it current are separate steps: a reader returns a callable,
 * and the lookups change only when it is called. The tab rows and the current package list are
 * shared statics, so a test clears the rows and installs or removes the list itself. The bundle
 * tests build a small catalogue, find bundles in it by id and set the package flags by hand. The
 * last test brings the tables in through two session starts of a real client.
 */
#include "tests/online/OnlineFixture.h"

#include "online/store/StoreBundleList.h"
#include "online/store/StoreTabList.h"

#include <gtest/gtest.h>

namespace
{
// One root around the body lets several tables sit side by side in a reply. The body must be
// well-formed XML, since a failed parse returns null and the callers dereference the result at
// once.
std::unique_ptr<juce::XmlElement> Reply (const juce::String& body)
{
    auto xml = juce::parseXML ("<Reply>" + body + "</Reply>");
    EXPECT_NE (xml, nullptr) << body;
    return xml;
}

// Reads the rows and makes them current in one go. The parsed reply is a temporary that is gone
// before swap runs, so the callable has to carry its own rows. Without the table there is no
// callable and nothing happens.
void ReadTabs (const juce::String& body)
{
    if (auto swap = StoreTabList::ReadStoreTabs (*Reply (body)))
        swap();
}

// The extra text goes into the row as raw XML, which is how the selling packages get their
// BundleID.
juce::String Package (int id, const char* type, const juce::String& extra = {})
{
    return "<Row><PackageID>" + juce::String (id) + "</PackageID><PackageName>P" + juce::String (id) + "</PackageName><PackageType>" + type
           + "</PackageType><Enabled>1</Enabled><MaximumBuildNumber>7000</MaximumBuildNumber><Price>1</Price><ContentCheckPath>None/"
           + juce::String (id) + "</ContentCheckPath>" + extra + "</Row>";
}

/** A catalogue made current as a session start makes it: two loops of download size 100 each,
    one of size 0, and the packages selling bundles 5 and 6. */
struct Catalogue
{
    explicit Catalogue (const juce::String& bundleRows)
    {
        library.createDirectory();
        StorePackageList::Environment e;
        // The lambda captures this, so the catalogue has to stay where it was built for as long as
        // the list may ask for its root.
        e.libraryRoot = [this] { return library; };
        e.serverExists = [] { return false; };
        list = std::make_unique<StorePackageList> (e);
        // Packages 1 and 2 have one file of 100 each, so a bundle of both totals 200. Package 3
        // has no file row, so a bundle of it alone totals 0.
        const auto reply = Reply ("<Store_Files><Row><FileID>1</FileID><FileSize>100</FileSize><DownloadSize>100</DownloadSize></Row>"
                                  "<Row><FileID>2</FileID><FileSize>100</FileSize><DownloadSize>100</DownloadSize></Row></Store_Files>"
                                  "<Store_Packages>" + Package (1, "Loop") + Package (2, "Loop") + Package (3, "Loop")
                                  + Package (50, "Bundle", "<BundleID>5</BundleID>") + Package (60, "Bundle", "<BundleID>6</BundleID>")
                                  + "</Store_Packages>"
                                  "<Store_PackageFiles><Row><PackageID>1</PackageID><FileID>1</FileID></Row>"
                                  "<Row><PackageID>2</PackageID><FileID>2</FileID></Row></Store_PackageFiles>"
                                  "<Store_BundlePackages>" + bundleRows + "</Store_BundlePackages>");
        // Files and packages go in before the tables that join them by id. Only the last of the
        // three readers hands back a step to run.
        list->ReadStoreFiles (*reply);
        list->ReadStorePackages (*reply);
        if (auto swap = list->ReadStorePackageTables (*reply))
            swap();
        // The bundle lookups take just a bundle id, so the list must be installed before the first
        // of them.
        StorePackageList::SetInstance (list.get());
    }
    // The shared pointer is cleared before the list it points to is freed, and the folder goes
    // after the list that was given it as its root.
    ~Catalogue()
    {
        StorePackageList::SetInstance (nullptr);
        list.reset();
        library.deleteRecursively();
    }
    juce::File library = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bundles", "");
    std::unique_ptr<StorePackageList> list;
};

// Ids are strings, so that a test can pass an empty or non-numeric one.
juce::String Row (const juce::String& bundle, const juce::String& package)
{
    return "<Row><BundleID>" + bundle + "</BundleID><PackageID>" + package + "</PackageID></Row>";
}

// Ids come out in the bundle's own order, repeats included, so comparing with "1,2" checks order
// and duplicates as well as membership.
juce::String Members (const StoreBundle& bundle)
{
    juce::StringArray ids;
    for (int i = 0; i < bundle.GetNumPackages(); ++i)
        ids.add (juce::String (bundle.GetPackage (i)->packageId));
    return ids.joinIntoString (",");
}
} // namespace

TEST (StoreTabTable, HostileRowsReadAsFarAsTheyGoAndTheFirstMatchingRowAnswersAfterALaterStart)
{
    StoreTabList::Clear();
    // A reply without the table gives a null callable, which ReadTabs relies on to skip it.
    EXPECT_EQ (StoreTabList::ReadStoreTabs (*Reply ("<Other/>")), nullptr);
    ReadTabs ("<TinderBolt_StoreTabs>"
              "<Row><TabID>2</TabID><TabName>Loops</TabName><TabDisplayName>Schleifen</TabDisplayName><TabDescription>Alle Loops</TabDescription></Row>"
              "<Row><TabID>x9</TabID><TabName>Cart</TabName></Row>"                 // no texts, id not a number
              "<Row><TabName>My Stuff</TabName><TabDisplayName>Mine &amp; yours</TabDisplayName></Row>"
              "<Row/>"
              "</TinderBolt_StoreTabs>");
    struct Case { const char* name; const char* display; const char* description; };
    const Case cases[] = {
        { "Loops", "Schleifen", "Alle Loops" },
        { "Cart", "", "" },                    // a row with empty texts answers them as they are
        { "My Stuff", "Mine & yours", "" },
        { "Sounds", "Sounds", "Sounds" },       // no row: the name itself
        { "loops", "loops", "loops" },          // names compare exactly
        { "", "", "" },                         // the empty row matches the empty name
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (StoreTabList::GetStoreTabDisplayName (c.name), juce::String (c.display)) << c.name;
        EXPECT_EQ (StoreTabList::GetStoreTabDescription (c.name), juce::String (c.description)) << c.name;
    }
    // The row with id "x9" is kept and its id reads as 0.
    EXPECT_EQ (StoreTabList::FindStoreTab ("Cart")->tabId, 0);
    EXPECT_EQ (StoreTabList::FindStoreTab ("Loops")->tabId, 2);

    // A second session start appends; the first row still answers. A reply without the table
    // leaves it, and an empty table adds nothing.
    ReadTabs ("<TinderBolt_StoreTabs><Row><TabName>Loops</TabName><TabDisplayName>Later</TabDisplayName></Row>"
              "<Row><TabName>Bundles</TabName><TabDisplayName>Pakete</TabDisplayName></Row></TinderBolt_StoreTabs>");
    ReadTabs ("<TinderBolt_StoreTabs/>");
    ReadTabs ("<NotTabs><Row><TabName>Bundles</TabName><TabDisplayName>Wrong</TabDisplayName></Row></NotTabs>");
    EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Loops"), "Schleifen");
    EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Bundles"), "Pakete");

    // A table that is read but never made current changes nothing.
    auto pending = StoreTabList::ReadStoreTabs (*Reply ("<TinderBolt_StoreTabs><Row><TabName>Rewards</TabName><TabDisplayName>R</TabDisplayName></Row></TinderBolt_StoreTabs>"));
    ASSERT_NE (pending, nullptr);
    EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Rewards"), "Rewards");
    // Until this call the lookup falls back to the name itself; afterwards the new row answers.
    pending();
    EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Rewards"), "R");
    StoreTabList::Clear();
    EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Loops"), "Loops");
}

TEST (StoreBundleTable, HostileRowsListEachKnownMemberOnceAndUnknownPackagesStillMakeTheBundle)
{
    const Catalogue catalogue (Row ("5", "1") + Row ("5", "2") + Row ("5", "1") + Row ("5", "99")     // a repeat and an unknown package
                               + Row ("7", "98")                                                       // only unknown members
                               + Row ("", "3") + "<Row><BundleID>6</BundleID></Row>" + "<Row/>"        // no bundle id, no package id
                               + Row ("x", "y") + Row ("6", "3"));
    // Of the four rows for bundle 5, the second "1" adds nothing and 99 is not in the catalogue,
    // which leaves 1 and 2.
    const auto five = StoreBundleList::FindStoreBundle (5);
    ASSERT_TRUE (five.has_value());
    EXPECT_EQ (Members (*five), "1,2");
    EXPECT_TRUE (five->Contains (2));
    EXPECT_FALSE (five->Contains (99));
    // With two members the valid indexes are 0 and 1; either side of them the answer is null.
    EXPECT_EQ (five->GetPackage (-1), nullptr);
    EXPECT_EQ (five->GetPackage (2), nullptr);

    const auto seven = StoreBundleList::FindStoreBundle (7);
    // A row naming an unknown package is enough for the bundle to exist, with no members. Bundle 8
    // has no row at all and is not found.
    ASSERT_TRUE (seven.has_value());
    EXPECT_EQ (seven->GetNumPackages(), 0);
    EXPECT_TRUE (five->ContainsAllOf (7));      // an empty bundle is covered by any
    EXPECT_FALSE (five->ContainsAllOf (8));     // no such bundle
    EXPECT_FALSE (seven->ContainsAllOf (5));
    EXPECT_TRUE (five->ContainsAllOf (5));
    // The row without a package id adds no member to bundle 6, which gets package 3 from its last
    // row.
    EXPECT_EQ (Members (*StoreBundleList::FindStoreBundle (6)), "3");
    EXPECT_FALSE (StoreBundleList::FindStoreBundle (8).has_value());
    EXPECT_FALSE (StoreBundleList::FindStoreBundle (5)->ContainsAllOf (6));
}

TEST (StoreBundleTable, ProgressCountsInstalledMembersInFullAndANothingToDownloadBundleByItsMembers)
{
    const Catalogue catalogue (Row ("5", "1") + Row ("5", "2") + Row ("6", "3"));
    // These are references into the catalogue. The bundles below are found before any flag is set,
    // yet their progress follows the flags, so they read the packages' present state.
    auto& first = *catalogue.list->FindPackage (1);
    auto& second = *catalogue.list->FindPackage (2);
    auto& third = *catalogue.list->FindPackage (3);
    const auto five = *StoreBundleList::FindStoreBundle (5);
    const auto six = *StoreBundleList::FindStoreBundle (6);
    // Expected is the installed members' sizes plus the downloading member's percentage of its own
    // size, over the bundle's total. With package 1 installed and 2 at 50 percent that is (100 +
    // 50) / 200, or 75; with 1 not installed it is 50 / 200, or 25.
    struct Case { bool firstInstalled; int downloading, percent, expected; };
    const Case cases[] = {
        { true, 2, 50, 75 },
        { false, 2, 50, 25 },
        { false, 1, 99, 50 },    // 99 of 200, rounded to the nearest
        { true, 2, 0, 50 },
        { false, 42, 50, 0 },    // not a member
    };
    for (auto& c : cases)
    {
        // Both flags are set on each pass, so no case inherits the state of the one before.
        first.installed = c.firstInstalled;
        second.installed = false;
        EXPECT_EQ (five.GetProgress (c.downloading, c.percent), c.expected) << c.downloading << " " << c.percent;
    }
    // A total download size of 0 divides by nothing.
    third.installed = false;
    // With no size to weigh, the percentage passed in is ignored: the answer is 0 until the member
    // is installed, then 100.
    EXPECT_EQ (six.GetProgress (3, 50), 0);
    third.installed = true;
    EXPECT_EQ (six.GetProgress (3, 50), 100);
}

TEST (StoreBundleTable, TheSellingPackageIsInstalledAndPurchasedOnlyWhenEveryMemberIs)
{
    const Catalogue catalogue (Row ("5", "1") + Row ("5", "2"));
    auto& seller = *catalogue.list->FindPackage (50);
    auto& first = *catalogue.list->FindPackage (1);
    auto& second = *catalogue.list->FindPackage (2);
    first.owned = true;
    // The update carries the members' state over to package 50, which sells bundle 5. One owned
    // member of two is not enough.
    StoreBundleList::UpdateBundleState (5);
    EXPECT_FALSE (seller.owned.load());
    second.owned = true;
    StoreBundleList::UpdateAllBundleStates();
    EXPECT_TRUE (seller.owned.load());
    // Purchased stays once set, though a member reads as not owned later.
    second.owned = false;
    StoreBundleList::UpdateBundleState (5);
    EXPECT_TRUE (seller.owned.load());
    // No member was marked installed, so owning them all leaves this flag alone.
    EXPECT_FALSE (seller.installed.load());
    StoreBundleList::UpdateBundleState (12345);   // unknown: nothing happens
}

namespace
{
// Adds nothing to the fixture but a suite name of its own for the test below.
class StoreTableSession : public OnlineTest
{
};
} // namespace

// Two session starts through the real client and the stand-in, with the catalogue's readers
// registered: the tab rows of the first answer, and the bundle lists each member once.
TEST_F (StoreTableSession, ALaterSessionStartDoublesNoBundleMemberAndTabLookupsKeepTheFirstRow)
{
    // The first matching row wins, so rows left by an earlier test would answer in place of this
    // one's.
    StoreTabList::Clear();
    StorePackageList::Environment e;
    e.libraryRoot = [this] { return library.Get(); };
    e.serverExists = [] { return false; };
    auto list = std::make_unique<StorePackageList> (e);
    StorePackageList::SetInstance (list.get());
    // Both starts get the same reply, so the second brings every row again.
    SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSessionStoreTables.xml\"}, {\"fixture\": \"StartSessionStoreTables.xml\"}]}");
    StartClient();
    for (int start = 0; start < 2; ++start)
    {
        client->QueueRequest (1);
        // The lookups below need the reply taken in, so they wait for this.
        Drain();
        EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Loops"), "Loop Packs") << start;
        EXPECT_EQ (StoreTabList::GetStoreTabDescription ("My Stuff"), "Everything you own") << start;
        EXPECT_EQ (StoreTabList::GetStoreTabDisplayName ("Cart"), "Cart") << start;
        const auto bundle = StoreBundleList::FindStoreBundle (5);
        ASSERT_TRUE (bundle.has_value()) << start;
        EXPECT_EQ (Members (*bundle), "1,2") << start;
        // One member installed, the other half way, of equal sizes.
        list->FindPackage (1)->installed = true;
        EXPECT_EQ (bundle->GetProgress (2, 50), 75) << start;
    }
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/StartSession").size(), 2u);
    // The client goes first, so that it cannot hand a reply to a list being taken down. The shared
    // pointer is then cleared before the list is freed.
    client.reset();
    StorePackageList::SetInstance (nullptr);
    list.reset();
    StoreTabList::Clear();
}
