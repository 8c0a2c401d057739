// The session's requests: start, end, login, heartbeat, account update and campaigns.

#include "online/client/ClientServer.h"

#include "app/ContentAddresses.h"
#include "app/CustomMessage.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/SystemInfo.h"
#include "online/client/ClientTargets.h"
#include "online/account/UserInfo.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"
#include "platform/Utf8Text.h"
#include "platform/XmlReader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
// Undoes URL escaping, so "Blues%20Rock" becomes "Blues Rock".
juce::String Decoded (const juce::String& text) { return juce::URL::removeEscapeChars (text); }

juce::String VendorIdToSend()
{
    const auto vendor = UserInfo::GetInstance().GetVendorId();
    return vendor.isNotEmpty() ? vendor : GetVendorId();
}

// Gives the path with every link resolved, or an empty string when the file does not exist or
// cannot be resolved. Callers must treat empty as a failure.
juce::String RealPath (const juce::File& file)
{
    // When the caller supplies the buffer, realpath expects room for PATH_MAX bytes.
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    // A link may lead to any bytes; a name that is not well-formed UTF-8 resolves to nothing.
    return Utf8Text::Decode (resolved, std::strlen (resolved)).value_or (juce::String());
}

/** A campaign file the service names is used only when it is a regular file inside the
    library, reached through no link. */
juce::File CampaignFile (const juce::String& servicePath)
{
    const auto rootText = GetOptions().library_root.Get().replaceCharacter ('\\', '/');
    // An empty or relative library root is refused here, because juce::File is meant to be built
    // from an absolute path.
    if (rootText.isEmpty() || servicePath.isEmpty() || ! juce::File::isAbsolutePath (rootText))
        return {};
    const juce::File root (rootText);
    // getChildFile follows ".." and accepts an absolute path as it is, so the result may lie
    // outside the library. The last test below is what catches that.
    const auto file = root.getChildFile (servicePath.replaceCharacter ('\\', '/'));
    struct stat info {};
    // Looks at the final name only; a link among the folders above it is found by the comparison
    // of real paths below.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    const auto realRoot = RealPath (root);
    const auto realFile = RealPath (file);
    // The real path equals the written one only if no part of it is a link. As the written path
    // begins with the library root, a library that is itself reached through a link is refused as
    // well.
    if (realRoot.isEmpty() || realFile != file.getFullPathName() || ! juce::File (realFile).isAChildOf (juce::File (realRoot)))
        return {};
    return file;
}
} // namespace

// Shared by the session start, the login and the account update, so all three replies must use the
// same field names. Free text is unescaped, while birthday and gender are taken as they come.
void ClientServer::ReadProfile (const juce::XmlElement& reply)
{
    UserInfo::Profile p;
    p.firstName = Decoded (ReadReplyValue (&reply, "FirstName"));
    p.lastName = Decoded (ReadReplyValue (&reply, "LastName"));
    p.birthday = ReadReplyValue (&reply, "Birthday");
    p.gender = ReadReplyValue (&reply, "Gender");
    p.genre = Decoded (ReadReplyValue (&reply, "Genre"));
    p.skillLevel = Decoded (ReadReplyValue (&reply, "SkillLevel"));
    p.rewardFirstName = ReadReplyFlag (&reply, "RewardFirstName");
    p.rewardLastName = ReadReplyFlag (&reply, "RewardLastName");
    p.rewardBirthday = ReadReplyFlag (&reply, "RewardBirthday");
    p.rewardGender = ReadReplyFlag (&reply, "RewardGender");
    p.rewardGenre = ReadReplyFlag (&reply, "RewardGenre");
    p.rewardSkillLevel = ReadReplyFlag (&reply, "RewardSkillLevel");
    UserInfo::GetInstance().SetProfile (p);
}

// Sends what identifies this installation and, on success, spreads the reply over the user's
// information, the session's members and the registered readers. Either way it sets the online
// state, tells the main window and restarts the timer.
bool ClientServer::StartSession()
{
    startInProgress = true;
    auto& user = UserInfo::GetInstance();

    FormPairs pairs;
    // The environment's callbacks are optional: without them the port is 0, the address list is
    // empty and the device name comes from the options.
    pairs.Add ("MACAddress", macAddress).Add ("VendorID", VendorIdToSend()).Add ("BuildNumber", buildNumber)
        .Add ("LanguageCode", LanguageCode()).Add ("UserName", user.GetEmail())
        .Add ("Platform", SystemQueries::GetPlatformName()).Add ("DeviceID", user.GetDeviceId().getIntValue())
        .Add ("LocalPort", environment.localPort ? environment.localPort() : 0)
        .Add ("LocalIPAddresses", environment.localAddresses ? environment.localAddresses().joinIntoString (";") : juce::String())
        .Add ("DeviceName", environment.deviceName ? environment.deviceName() : GetOptions().device_name.Get());
    const auto system = GetSystemInfoValues();
    for (const auto& key : GetSystemInfoKeys())
        pairs.Add (key, system[key]);

    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("StartSession", "metrics/StartSession", pairs, reply);
    const int newSession = ReadReplyInt (reply.get(), "SessionID");
    // A reply that arrives while the client is shutting down is treated as a failure, so none of
    // the state below is filled in.
    const bool success = reply != nullptr && newSession >= 1 && ! ShuttingDown();

    if (success)
    {
        sessionId = newSession;
        const int uid = ReadReplyInt (reply.get(), "UserID");
        SetCurrentUserId (uid);
        // The service assigns the device id. It is saved at once, since later requests and the
        // next start send it back.
        user.SetDeviceId (juce::String (ReadReplyInt (reply.get(), "DeviceID")));
        user.SaveFile();
        languageAdmin = ReadReplyFlag (reply.get(), "LanguageAdmin");
        ReadProfile (*reply);

        SessionTexts texts;
        texts.storeAddress = baseAddress + Decoded (ReadReplyValue (reply.get(), "StoreURL"));
        // The "22" size is preferred and zero counts as not given: 0 for StoreSizeX22 and 800 for
        // StoreSizeX gives a width of 800. The height is chosen separately in the same way.
        int width = ReadReplyInt (reply.get(), "StoreSizeX22");
        if (width == 0)
            width = ReadReplyInt (reply.get(), "StoreSizeX");
        int height = ReadReplyInt (reply.get(), "StoreSizeY22");
        if (height == 0)
            height = ReadReplyInt (reply.get(), "StoreSizeY");
        storeWidth = width;
        storeHeight = height;
        texts.helpUrl = ReadReplyValue (reply.get(), "HelpURL");
        texts.privacyUrl = ReadReplyValue (reply.get(), "PrivacyURL");
        texts.forumUrl = ReadReplyValue (reply.get(), "ForumURL");
        texts.referralLink = ReadReplyValue (reply.get(), "UserReferralLink");
        {
            // The texts are collected in a local first and copied in one go under the lock, so
            // another thread that takes the lock does not see a half-filled set.
            const std::lock_guard<std::mutex> l (textLock);
            sessionTexts = texts;
        }
        showReferral = ReadReplyFlag (reply.get(), "ShowReferral");
        showPromoCode = ReadReplyFlag (reply.get(), "ShowPromoCode");
        currentAndroidBuildNumber = ReadReplyInt (reply.get(), "CurrentAndroidBuildNumber");
        SettingsStore::SetValue (SettingsPaths::userId, juce::String (uid));

        // The owners' readers, in their order, on this thread; their new lists become current
        // on the message thread, before the session message below.
        std::vector<std::function<void()>> swaps;
        // A reader may be missing, and one that exists may return no swap; both are skipped. The
        // reply is destroyed when this method returns, so a swap must own whatever it needs later.
        const auto read = [&] (ClientTargets::Reader which)
        {
            if (auto reader = ClientTargets::GetReader (which))
                if (auto swap = reader (*reply))
                    swaps.push_back (std::move (swap));
        };
        using R = ClientTargets::Reader;
        for (auto which : { R::banners, R::homeScreenBanners, R::storeBanners, R::storeButtonBanners,
                            R::riffmasonButtonBanners, R::myProjectsButtonBanners, R::storeTabs, R::storeFiles })
            read (which);
        user.ReadUserStoreCredits (reply.get());
        // Shutdown is checked again before each of the two package readers, so that closing the
        // program does not have to wait for them.
        if (! ShuttingDown())
            read (R::storePackages);
        read (R::bannerImages);
        if (! ShuttingDown())
            read (R::storePackageTables);

        offline = false;
        online = true;
        timerPeriod = onlinePeriodMs;

        bool campaignsEnabled;
        {
            // The flag is copied and the lock released before the campaigns are read.
            // ReadCampaigns takes the same lock, and a std::mutex locked twice by one thread would
            // hang.
            const std::lock_guard<std::mutex> l (textLock);
            campaignsEnabled = campaignListEnabled;
        }
        if (campaignsEnabled)
        {
            // The order matters: ApplyCampaignTrackingFile goes through the list that
            // ReadCampaigns fills.
            ReadCampaigns (*reply);
            ApplyCampaignTrackingFile();
        }

        if (! swaps.empty())
            juce::MessageManager::callAsync ([swaps = std::move (swaps)] { for (auto& s : swaps) s(); });
        PostMainWindowMessage (MessageId::SessionUp, 0, {});
        ClientTargets::Post (ClientTargets::Window::storeUpdating, 34, 0);
    }
    else
    {
        offline = true;
        online = false;
        timerPeriod = offlinePeriodMs;
        PostMainWindowMessage (MessageId::ServiceOffline, 0, {});
    }

    // Reached after success and failure, so a failed start keeps the timer running with the
    // offline period.
    SetTimerPeriodAndRestart (timerPeriod);
    startInProgress = false;
    // Judged by the session number alone, so a valid reply during shutdown returns true although
    // the client was set offline above.
    return newSession >= 1;
}

// An argument of "1" also clears running, whether or not there was a session. The result is true
// only when the service confirmed the end with a positive number.
bool ClientServer::EndSession (const juce::String& a)
{
    // Both flags go down: a session that was ended on purpose is neither online nor offline.
    online = false;
    offline = false;
    int result = 0;
    if (sessionId != 0)
    {
        result = SendRequest ("metrics/EndSession", FormPairs().Add ("SessionID", sessionId.load()), "Result");
        if (a == "1")
            running = false;
        // Cleared after the request, which still needs the number in its form. From here on, the
        // requests that check for a session do nothing.
        sessionId = 0;
        StopTimerAsync();
    }
    else if (a == "1")
        running = false;
    return result > 0;
}

// Attaches a user name to the running session. Until the service answers with Result 1, the
// current user and the profile stay as they were.
bool ClientServer::UserLogin (const juce::String& a)
{
    if (sessionId == 0)
        return false;
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UserLogin", "metrics/UserLogin",
              FormPairs().Add ("SessionID", sessionId.load()).Add ("UserName", a)
                  .Add ("DeviceID", UserInfo::GetInstance().GetDeviceId()).Add ("Platform", SystemQueries::GetPlatformName()), reply);
    if (reply == nullptr || ReadReplyInt (reply.get(), "Result") != 1)
        return false;
    SetCurrentUserId (ReadReplyInt (reply.get(), "UserID"));
    languageAdmin = ReadReplyFlag (reply.get(), "LanguageAdmin");
    ReadProfile (*reply);
    return true;
}

// Drives the change between online and offline while a session exists. A result of -1 takes an
// online client offline and 1 brings an offline one back; a 0 changes nothing.
bool ClientServer::SessionHeartbeat()
{
    if (sessionId == 0)
        return false;
    const int result = SendRequest ("metrics/SessionHeartbeat", FormPairs().Add ("SessionID", sessionId.load()), "Result");
    if (result == -1 && online && ! offline)
        GoOffline();
    else if (result == 1 && offline)
    {
        // The same session goes on after an outage, so only the flags, the main window and the
        // timer's period need restoring, and no new start is made.
        offline = false;
        online = true;
        PostMainWindowMessage (MessageId::ServiceOnline, 0, {});
        SetTimerPeriodAndRestart (onlinePeriodMs);
    }
    return result > 0;
}

// Sends the values of the account dialog and reports back to it with message 72. The user, the
// profile and the store's tables change only after the service has answered with code 0.
bool ClientServer::UpdateUserAccount()
{
    using W = ClientTargets::Window;
    const auto values = ClientTargets::GetAccountValues();
    if (! values)
        return false;
    if (sessionId == 0)
    {
        ClientTargets::Post (W::accountDialog, 72, 0);
        return false;
    }
    auto& user = UserInfo::GetInstance();
    FormPairs pairs;
    // The referral is sent just while no user is known; for an existing account the field goes out
    // empty.
    pairs.Add ("Email", values->email).Add ("VendorID", VendorIdToSend()).Add ("SessionID", sessionId.load())
        .Add ("DeviceID", user.GetDeviceId()).Add ("Platform", SystemQueries::GetPlatformName()).Add ("DontSendEmail", "0")
        .Add ("FirstName", values->firstName).Add ("LastName", values->lastName).Add ("Birthday", values->birthday)
        .Add ("Gender", values->gender).Add ("Genre", values->genre).Add ("SkillLevel", values->skillLevel)
        .Add ("Referral", GetCurrentUserId() == 0 ? values->referral : juce::String()).Add ("PromoCode", values->promoCode);
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UpdateUserAccount", "store/updateUserAccount", pairs, reply);
    if (reply == nullptr)
    {
        ClientTargets::Post (W::accountDialog, 72, 0);
        return false;
    }
    // The service's message may quote the account: only the code is logged.
    const int code = ReadReplyInt (reply.get(), "Code");
    LogLineWithPrefix ({}, "ClientServer::UpdateUserAccount: code(" + juce::String (code) + ")");
    // The text is tested as well as the number, so that a reply without any Code cannot pass for
    // the success code 0.
    if (ReadReplyValue (reply.get(), "Code").isEmpty() || code != 0)
    {
        ClientTargets::Post (W::accountDialog, 72, 0);
        return false;
    }
    bool firstSignIn;
    {
        const std::lock_guard<std::mutex> l (textLock);
        // Must be worked out before accountEmail is overwritten on the next line; afterwards it
        // would no longer be empty. Both steps share one lock.
        firstSignIn = accountEmail.isEmpty() && values->email.isNotEmpty();
        accountEmail = values->email;
    }
    SetCurrentUserId (ReadReplyInt (reply.get(), "UserID"));
    const bool earned = ReadReplyFlag (reply.get(), "EarnedCredit");
    ReadProfile (*reply);
    // The reply also carries package tables. They are read on this thread, and the swap is left to
    // the message thread, as in StartSession.
    if (auto reader = ClientTargets::GetReader (ClientTargets::Reader::storePackageTables))
        if (auto swap = reader (*reply))
            juce::MessageManager::callAsync (std::move (swap));
    ClientTargets::Post (W::store, 61, 0);
    if (firstSignIn)
    {
        user.SetEmail (values->email);
        user.SaveFile();
        // Request 3 leads to UserLogin through RunRequest. It is queued here, not called, and uses
        // the address that was just saved.
        QueueRequest (3, user.GetEmail());
    }
    ClientTargets::Post (W::accountDialog, 72, earned ? 1 : 0, ReadReplyValue (reply.get(), "PromoCodePackageList"));
    return true;
}

// Adds each row to the campaigns already held, without clearing them first. A reply without the
// table changes nothing.
void ClientServer::ReadCampaigns (const juce::XmlElement& reply)
{
    auto* table = reply.getChildByName ("TinderBolt_Campaigns");
    if (table == nullptr)
        return;
    for (auto* row : table->getChildIterator())
    {
        if (ShuttingDown())
            break;
        CampaignInfo info;
        info.id = ReadReplyInt (row, "CampaignID");
        info.name = ReadReplyValue (row, "CampaignName");
        info.filePath = ReadReplyValue (row, "CampaignFilePath");
        // Taken anew for each row and released at its end, so other users of the lock can get in
        // between rows.
        const std::lock_guard<std::mutex> l (textLock);
        campaigns.push_back (info);
    }
}

// Looks for the first campaign whose file exists in the library and names a campaign. That one is
// reported and the search stops; files that do not qualify are passed over and left in place.
void ClientServer::ApplyCampaignTrackingFile()
{
    for (const auto& campaign : GetCampaigns())
    {
        const auto file = CampaignFile (campaign.filePath);
        if (file == juce::File())
            continue;
        auto root = ParseWholeXmlFile (file);
        if (root == nullptr || root->getTagName() != "Tinderbolt_Tracking" || root->getFirstChildElement() == nullptr)
            continue;
        auto* first = root->getFirstChildElement();
        auto vendor = ReadReplyValue (first, "VendorID");
        if (vendor.isEmpty())
            vendor = "Quorvale";
        const auto name = ReadReplyValue (first, "CampaignName");
        if (name.isEmpty())
            continue;
        // Request 38 reaches SetCampaign with the name in a and the vendor in b, so this order
        // must match the one there.
        QueueRequest (38, name, vendor);
        UserInfo::GetInstance().SetVendorId (vendor);
        UserInfo::GetInstance().SaveFile();
        // Removing the file keeps the next session start from reporting the same campaign again.
        file.deleteFile();
        return;
    }
}

// Gives true only for a positive result, so a missing session, a failed exchange and a refusal all
// look the same to the caller.
bool ClientServer::SetCampaign (const juce::String& a, const juce::String& b)
{
    if (sessionId == 0)
        return false;
    return SendRequest ("metrics/SetCampaign", FormPairs().Add ("SessionID", sessionId.load())
                            .Add ("DeviceID", UserInfo::GetInstance().GetDeviceId()).Add ("CampaignName", a).Add ("VendorID", b), "Result") > 0;
}
