// The web service's session-start reply, read as the client's thread reads it apart from the
// store tables: the session's own values, the profile, the six banner tables, the user's store
// credits and the campaign rows. No banner image is fetched: the reply's addresses name a
// service that is not there.

#include "tests/fuzz/FuzzTarget.h"

#include "app/XmlFileHelpers.h"
#include "home/screen/HomeScreenBanners.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"

#include <cstdlib>

namespace
{
const char* const bannerTables[] = { "TinderBolt_Banners", "TinderBolt_HomeScreenBanners", "TinderBolt_StoreBanners",
                                     "TinderBolt_StoreButtonBanners", "TinderBolt_RiffmasonButtonBanners",
                                     "TinderBolt_MyProjectsButtonBanners" };

const char* const sessionValues[] = { "SessionID", "UserID", "DeviceID", "LanguageAdmin", "FirstName", "LastName",
                                      "Birthday", "Gender", "Genre", "SkillLevel", "RewardFirstName", "StoreURL",
                                      "StoreSizeX22", "StoreSizeX", "StoreSizeY22", "StoreSizeY", "HelpURL",
                                      "PrivacyURL", "ForumURL", "UserReferralLink", "ShowReferral", "ShowPromoCode",
                                      "CurrentAndroidBuildNumber" };
} // namespace

TINDERBOLT_FUZZ_TARGET (session_reply, "tests/fuzz/seeds/session/*.xml;tests/online/fixtures/StartSession*.xml")
{
    (void) GetFuzzWorkFolder();
    const auto reply = ParseWholeXmlText (FuzzInputText (data, size));
    if (reply == nullptr)
        return;

    for (const auto* name : sessionValues)
    {
        (void) ClientServer::ReadReplyValue (reply.get(), name);
        (void) ClientServer::ReadReplyInt (reply.get(), name);
    }

    // A banner's cache file is named by the reply: it must stay inside the cache folder.
    const auto cache = HomeScreenBanners::GetCacheFolder();
    HomeScreenBanners banners (juce::Image(), {}, {}, {}, false, 0);
    for (const auto* table : bannerTables)
    {
        banners.ReadBanners (reply.get(), table);
        for (const auto& banner : banners.TakeIncoming())
            if (banner.cacheFile != juce::File() && ! banner.cacheFile.isAChildOf (cache))
                std::abort();
    }

    auto& user = UserInfo::GetInstance();
    user.ReadUserStoreCredits (reply.get());
    for (int i = 0; i < user.GetNumStoreCredits(); ++i)
        (void) user.GetStoreCredit (i);
    (void) user.GetCashTotals();

    if (auto* campaigns = reply->getChildByName ("TinderBolt_Campaigns"))
        for (auto* row : campaigns->getChildIterator())
        {
            (void) ClientServer::ReadReplyInt (row, "CampaignID");
            (void) ClientServer::ReadReplyValue (row, "CampaignName");
            (void) ClientServer::ReadReplyValue (row, "CampaignFilePath");
        }
}
