#pragma once

#include "tests/online/TlsStandIn.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** One loop package on sale, for the purchase tests in a window and in the whole program:
    "Night Drive" (package and file 12, one 6-byte file that installs as Loops/P12/f12.txt) for
    2.99, with a cash credit of 1.00 (credit 6) that the cart spends before the card. */
namespace storesale
{
/** The tables of a session start's reply that sell it, the file served under the base. */
inline juce::String SessionTables (const juce::String& base)
{
    return "<Store_Files><Row><FileID>12</FileID><FileName>f12.txt</FileName><FileURL>" + base + "files/12</FileURL>"
           "<FileDirectory>Quorvale Library/Loops</FileDirectory><FileSubdirectory>P12</FileSubdirectory>"
           "<FileSize>6</FileSize><DownloadSize>6</DownloadSize><Compressed>0</Compressed><Installer>0</Installer></Row></Store_Files>"
           "<Store_Packages><Row><PackageID>12</PackageID><BundleID>0</BundleID><PackageName>Night Drive</PackageName>"
           "<PackageType>Loop</PackageType><Enabled>1</Enabled><MaximumBuildNumber>7000</MaximumBuildNumber>"
           "<ContentCheckPath>Loops/P12/f12.txt</ContentCheckPath><Price>2.99</Price></Row></Store_Packages>"
           "<Store_PackageFiles><Row><PackageID>12</PackageID><FileID>12</FileID></Row></Store_PackageFiles>"
           "<Store_BundlePackages/><Store_PackagePurchases/>"
           "<User_StoreCredits><Row><StoreCreditID>6</StoreCreditID><CreditAmount>1</CreditAmount>"
           "<CreditRemaining>1</CreditRemaining></Row></User_StoreCredits>";
}

/** A stand-in reply list of one reply with the field. */
inline juce::var Reply (const juce::String& key, const juce::String& value)
{
    juce::DynamicObject::Ptr r (new juce::DynamicObject());
    r->setProperty (key, value);
    return juce::Array<juce::var> { juce::var (r.get()) };
}

/** The service's part of the sale, added to a stand-in script: the credit's redemption, the
    order, the download's records and the file (the payload's bytes). */
inline void AddPurchaseReplies (juce::DynamicObject& script, const juce::File& payload)
{
    script.setProperty ("store/redeemStoreCreditXML", Reply ("body", "<R><Result>0</Result></R>"));
    script.setProperty ("store/RecordPackagePurchases", Reply ("body", "<R><Result>1</Result></R>"));
    script.setProperty ("store/RecordPackageDownloadStart", Reply ("body", "<Reply><DownloadID>9</DownloadID></Reply>"));
    script.setProperty ("store/RecordPackageDownloadFinish", Reply ("body", "<Reply><Result>1</Result></Reply>"));
    script.setProperty ("files/12", Reply ("file", payload.getFullPathName()));
}

/** The stand-in heard the credit redeemed once, all of it. */
inline void ExpectTheCreditRedeemedOnce (const TlsStandIn& service)
{
    const auto redeems = service.RequestsTo ("redeemStoreCreditXML");
    ASSERT_EQ (redeems.size(), 1u);
    EXPECT_EQ (LoggedValue (redeems[0], "StoreCreditID"), "6");
    EXPECT_EQ (LoggedValue (redeems[0], "AmountToRedeem"), "1.00");
}
} // namespace storesale
