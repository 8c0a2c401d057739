// The numbered requests other than the session's own (see ClientServerSession.cpp).

#include "online/client/ClientServer.h"

#include "app/ContentAddresses.h"
#include "app/CustomMessage.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "online/client/ClientTargets.h"
#include "app/ServiceSettings.h"
#include "online/account/UserInfo.h"
#include "platform/Log.h"
#include "platform/SystemQueries.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

#include <cstring>

namespace
{
juce::String Sid (const ClientServer& client) { return juce::String (client.GetSessionId()); }
juce::String Uid() { return juce::String (GetCurrentUserId()); }
// The comparison is exact: only "1" gives "1", while "true", "01" and empty text all give "0".
juce::String Flag (const juce::String& text) { return text == "1" ? "1" : "0"; }
// Parsing and printing again means the form gets a plain integer: "12abc" is sent as "12", and
// text that starts with no digits as "0".
juce::String Number (const juce::String& text) { return juce::String (text.getIntValue()); }
juce::String DeviceIdNumber() { return juce::String (UserInfo::GetInstance().GetDeviceId().getIntValue()); }
// Doubles each single quote, so "Don't Stop" becomes "Don''t Stop". Double quote characters pass
// through unchanged, in spite of the name.
juce::String DoubleQuotes (const juce::String& text) { return text.replace ("'", "''"); }

// Uses lstat rather than stat, so a symbolic link is judged as the link itself and refused,
// whatever it points to. A missing file makes lstat fail and also gives false.
bool IsRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
} // namespace

// Reduces a path with either kind of slash to its last part, then doubles the single quotes:
// "Songs\Bob's Tune" becomes "Songs/Bob's Tune", then "Bob's Tune", then "Bob''s Tune". A path
// that ends in a slash gives an empty name.
juce::String ClientServer::SongName (const juce::String& path)
{
    const auto slashed = path.replaceCharacter ('\\', '/');
    const auto name = slashed.containsChar ('/') ? slashed.fromLastOccurrenceOf ("/", false, false) : slashed;
    return DoubleQuotes (name);
}

// Turns a queued request into a method call. The meaning of a, b and c depends on the number, so
// whoever queues a request must fill them in the order the matching case passes them on. Results
// returned by the session methods are dropped here; outcomes reach the rest of the program through
// members, signals and window messages.
void ClientServer::RunRequest (const QueuedRequest& r)
{
    // Numbers without a case, such as 9, 10, 17 and 23, fall to the default and do nothing.
    switch (r.number)
    {
        case 1:  StartSession(); break;
        case 2:  EndSession (r.a); break;
        case 3:  UserLogin (r.a); break;
        case 4:  SessionHeartbeat(); break;
        case 5:  SongRequest ("metrics/LoadSong", r.a); break;
        case 6:  SongRequest ("metrics/SaveSong", r.a); break;
        case 7:  RecordBannerClick (r.a); break;
        case 8:  RecordStoreAccess(); break;
        case 11: UploadSoundCloud (r.a, r.b, r.c); break;
        case 12: RecordPackagePreview (r.a); break;
        case 13: RecordPacdevResult (r.a); break;
        case 14: RecordPackageDownloadStart (r.a); break;
        case 15: RecordPackageDownloadFinish (r.a, r.b); break;
        case 16: MixdownSong (r.a, r.b, r.c); break;
        case 18: ProcessRequestURL (r.a); break;
        case 19: SoundCloudSongShared (r.a); break;
        case 20: RefreshStoreCreditsXML (r.a); break;
        case 21: ResetPendingCredits(); break;
        case 22: RedeemStoreCreditXML (r.a, r.b); break;
        case 24: GetLanguageList(); break;
        // The flag for a new language travels in b; a is not passed on for this request.
        case 25: UpdateLanguage (r.b); break;
        // Requests 26 and 29 share one method, as do 32 and 33 below. The number is handed on
        // because it selects the editor, the path or the extra fields there.
        case 26: GetTranslations (26, r.a); break;
        case 27: UpdateTranslation (r.a, r.b); break;
        case 28: DeleteTranslation (r.a); break;
        case 29: GetTranslations (29, r.a); break;
        case 30: UpdateStoreTranslation (r.a, r.b); break;
        case 31: UpdateUserAccount(); break;
        case 32:
        case 33: HighScoreRequest (r.number, r.a, r.b); break;
        case 34: UploadCrashReport (r.a); break;
        case 35: GetLocalDevices(); break;
        case 36: UpdateDeviceName(); break;
        case 37: RecordSongTransfer (r.a, r.b, r.c); break;
        case 38: SetCampaign (r.a, r.b); break;
        default: break;
    }
}

// Loading and saving a song differ only in the path they are reported to. Without a session the
// report is dropped, not kept for later.
void ClientServer::SongRequest (const juce::String& path, const juce::String& songPath)
{
    if (sessionId == 0)
        return;
    SendRequest (path, FormPairs().Add ("SessionID", Sid (*this)).Add ("SongName", SongName (songPath)), "Result");
}

void ClientServer::RecordBannerClick (const juce::String& a)
{
    if (sessionId == 0)
        return;
    SendRequest ("metrics/RecordBannerClick", FormPairs().Add ("SessionID", Sid (*this)).Add ("BannerID", a).Add ("UserID", Uid()), "Result");
}

// Obtains the id of this visit to the store. RecordPackageDownloadStart later sends storeAccessId
// with each download, so this request has to finish first for a download to be tied to the visit.
void ClientServer::RecordStoreAccess()
{
    // Cleared before the session check, so a skipped request cannot leave the id of an earlier
    // visit in place.
    storeAccessId = 0;
    if (sessionId == 0)
        return;
    const auto vendor = UserInfo::GetInstance().GetVendorId();
    FormPairs pairs;
    // The vendor id kept in the user's information wins; the general one is used when that is
    // empty.
    pairs.Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("VendorID", vendor.isNotEmpty() ? vendor : GetVendorId())
        .Add ("LanguageCode", LanguageCode()).Add ("PlatformID", SystemQueries::GetPlatformName()).Add ("BuildNumber", buildNumber);
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("RecordStoreAccess", "store/RecordStoreAccess", pairs, reply);
    const int id = ReadReplyInt (reply.get(), "StoreAccessID");
    storeAccessId = id;
    // A reply without a positive id counts as a failed service, just like no reply, and takes the
    // client offline.
    if (reply == nullptr || id <= 0)
        GoOffline();
}

void ClientServer::UploadSoundCloud (const juce::String& a, const juce::String& b, const juce::String& c)
{
    if (sessionId == 0)
        return;
    SendRequest ("metrics/UploadSoundCloud", FormPairs().Add ("SessionID", Sid (*this)).Add ("SongName", SongName (a))
                     .Add ("Title", DoubleQuotes (b)).Add ("Description", DoubleQuotes (c)), "Result");
}

// Has no session check and sends no session id, so previews are reported even when no session is
// up.
void ClientServer::RecordPackagePreview (const juce::String& a)
{
    SendRequest ("store/RecordPackagePreview", FormPairs().Add ("PackageID", Number (a)).Add ("UserID", Uid()), "Result");
}

void ClientServer::RecordPacdevResult (const juce::String& a)
{
    SendRequest ("metrics/RecordPacdevResult", FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("Winner", Number (a)), "Result");
}

// Leaves its outcome in downloadId and then signals, so that a waiting thread can pick up the id.
// There is no session check here.
void ClientServer::RecordPackageDownloadStart (const juce::String& a)
{
    // The value -1 stands for "no reply". It is set before the exchange so that the id of a
    // previous download cannot be taken for this one.
    downloadId = -1;
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("RecordPackageDownloadStart", "store/RecordPackageDownloadStart",
              FormPairs().Add ("PackageID", Number (a)).Add ("UserID", Uid()).Add ("StoreAccessID", storeAccessId.load()), reply);
    if (reply != nullptr)
        downloadId = ReadReplyInt (reply.get(), "DownloadID");
    // Signalled on success and failure alike, and after downloadId has its final value. Signalling
    // earlier could wake a waiter that then reads -1.
    SignalDone();
}

// Here a is the id of the download, not of the package, and b is "1" for success. DownloadID is
// also the name under which the start request's reply carries its id.
void ClientServer::RecordPackageDownloadFinish (const juce::String& a, const juce::String& b)
{
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("RecordPackageDownloadFinish", "store/RecordPackageDownloadFinish",
              FormPairs().Add ("DownloadID", Number (a)).Add ("Success", Flag (b)), reply);
    ReadReplyInt (reply.get(), "Result");
}

// The song path is in a; b and c are the two switches, and anything but "1" in them is sent as
// off.
void ClientServer::MixdownSong (const juce::String& a, const juce::String& b, const juce::String& c)
{
    if (sessionId == 0)
        return;
    SendRequest ("metrics/MixdownSong", FormPairs().Add ("SessionID", Sid (*this)).Add ("SongName", SongName (a))
                     .Add ("EntireSong", Flag (b)).Add ("SeparateTracks", Flag (c)), "Result");
}

// Sends a full address given by the caller and keeps the XML reply for another thread to collect.
// addressReplyReady is raised on every way out, so it means "finished" and not "succeeded"; a
// refused or failed request leaves addressReply null.
void ClientServer::ProcessRequestURL (const juce::String& a)
{
    {
        // The lock is held just while the pointer changes, here and below, and not during the
        // exchange, so a reader of the reply does not have to wait for the network.
        const std::lock_guard<std::mutex> l (textLock);
        addressReply.reset();
    }
    addressReplyReady = false;
    if (sessionId == 0)
    {
        // With no session nothing is sent, but the flag must still go up or a caller polling it
        // would wait for ever.
        addressReplyReady = true;
        return;
    }
    // Only addresses under the service's own base are sent, with the query as the form.
    std::unique_ptr<juce::XmlElement> reply;
    // The query is cut off first, so the tests below look at the address alone and a "/../" inside
    // a parameter does not matter.
    const auto withoutQuery = a.upToFirstOccurrenceOf ("?", false, false);
    // The text prefix is not enough by itself: a base without a closing slash is also the
    // beginning of a longer host name. Comparing the parsed origins covers that case, and the
    // "/../" test stops a path from climbing out of the base.
    if (baseAddress.isNotEmpty() && withoutQuery.startsWith (baseAddress) && ! withoutQuery.contains ("/../")
        && ParsedServiceUrl::Parse (withoutQuery).SameOrigin (ParsedServiceUrl::Parse (baseAddress)))
    {
        // The part after "?" becomes form fields, so "x=1&y=2" is sent as two pairs. Without a "?"
        // the text to decode is empty.
        const auto pairs = FormPairs::Decode (a.fromFirstOccurrenceOf ("?", false, false));
        // Exchange is given a path relative to the base, so the base's length is cut from the
        // front.
        Exchange ("ProcessRequestURL", withoutQuery.substring (baseAddress.length()), pairs, reply);
    }
    else
        LogLineWithPrefix ({}, "ClientServer::ProcessRequestURL: the address is not under the service, nothing sent");
    {
        const std::lock_guard<std::mutex> l (textLock);
        addressReply = std::move (reply);
    }
    // Raised after the reply has been stored, so a thread that sees the flag finds the finished
    // result and not the null from the reset above.
    addressReplyReady = true;
}

void ClientServer::SoundCloudSongShared (const juce::String& a)
{
    if (sessionId == 0)
        return;
    SendRequest ("metrics/SoundCloudSongShared", FormPairs().Add ("SessionID", Sid (*this)).Add ("SocialMediaPlatform", a), "Result");
}

// Needs a session, a known user and a client that is not offline. creditsRead is set when a reply
// was read, while creditsDone is set in every case, so a waiter can tell the two apart.
void ClientServer::RefreshStoreCreditsXML (const juce::String& a)
{
    if (sessionId != 0 && GetCurrentUserId() != 0 && ! offline)
    {
        std::unique_ptr<juce::XmlElement> reply;
        Exchange ("RefreshStoreCreditsXML", "store/refreshStoreCreditsXML",
                  FormPairs().Add ("UserID", Uid()).Add ("SessionID", Sid (*this)), reply);
        if (reply != nullptr)
        {
            UserInfo::GetInstance().ReadUserStoreCredits (reply.get());
            creditsRead = true;
            // An argument of "1" asks for the store window to be told as well; other callers just
            // wait for the signal.
            if (a == "1")
                ClientTargets::Post (ClientTargets::Window::store, 55, 0);
        }
    }
    // Outside the condition on purpose: a refresh that was skipped still has to release whoever
    // waits for it, and the flag must be set before the signal.
    creditsDone = true;
    SignalDone();
}

// Reads the credits in the same way as RefreshStoreCreditsXML, but leaves the done flag and the
// signal alone, and informs the store window whenever a reply arrives.
void ClientServer::ResetPendingCredits()
{
    if (sessionId == 0 || GetCurrentUserId() == 0)
        return;
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("ResetPendingCredits", "store/resetStoreCreditsXML", FormPairs().Add ("UserID", Uid()).Add ("SessionID", Sid (*this)), reply);
    if (reply != nullptr)
    {
        UserInfo::GetInstance().ReadUserStoreCredits (reply.get());
        ClientTargets::Post (ClientTargets::Window::store, 55, 0);
    }
}

// Redeems part of a store credit, with the credit's id in a and the amount in b. The service's
// answer ends up in redeemResult.
void ClientServer::RedeemStoreCreditXML (const juce::String& a, const juce::String& b)
{
    // Stays -1 when there is no session or no reply, which keeps those cases apart from a result
    // the service sent.
    redeemResult = -1;
    if (sessionId != 0)
    {
        std::unique_ptr<juce::XmlElement> reply;
        // The amount is sent with two decimals, so "2.5" goes out as "2.50" and text that is no
        // number as "0.00".
        Exchange ("RedeemStoreCreditXML", "store/redeemStoreCreditXML",
                  FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("StoreCreditID", Number (a))
                      .Add ("AmountToRedeem", juce::String::formatted ("%.2f", b.getDoubleValue())), reply);
        if (reply != nullptr)
            redeemResult = ReadReplyInt (reply.get(), "Result");
    }
    // Set after redeemResult and before the signal, so a woken thread finds both up to date, also
    // when nothing was sent.
    redeemDone = true;
    SignalDone();
}

//==================================================================================================
// Translation administration.

void ClientServer::GetLanguageList()
{
    using W = ClientTargets::Window;
    // W::count stands for "no editor open". Otherwise the first open window in the order of the
    // list gets the answer, even if several are open.
    W target = W::count;
    for (auto w : { W::languageEditor, W::translationEditor, W::storeTranslationEditor })
        if (ClientTargets::IsOpen (w))
        {
            target = w;
            break;
        }
    // Without a session nothing is sent, but the editor's status box must still close.
    if (sessionId == 0)
    {
        if (target != W::count)
            ClientTargets::Post (target, 53, 0);
        return;
    }
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("GetLanguageList", "metrics/GetLanguageList", FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()), reply);
    // With no editor open there is nobody to read the list or to be told of a failure.
    if (target == W::count)
        return;
    // The tests run from left to right, so the reply is known to exist before the editor reads it.
    // Message 65 is posted when all three hold; a user without the LanguageAdmin flag gets the
    // same 53 as a failed exchange.
    if (reply != nullptr && ReadReplyFlag (reply.get(), "LanguageAdmin")
        && ClientTargets::WithEditor (target, [&] (ClientTargets::Editor& e) { e.ReadLanguageList (*reply); }))
        ClientTargets::Post (target, 65, 0);
    else
        ClientTargets::Post (target, 53, 0);
}

void ClientServer::UpdateLanguage (const juce::String& b)
{
    using W = ClientTargets::Window;
    // The record to send comes from the editor itself, so with the window closed there is nothing
    // to save and nobody to inform.
    if (! ClientTargets::IsOpen (W::languageEditor))
        return;
    if (sessionId == 0)
    {
        ClientTargets::Post (W::languageEditor, 66, 0);
        return;
    }
    // The record is taken inside WithEditor and kept here, so the exchange does not need the
    // editor. It stays empty if the editor could not be reached.
    std::optional<ClientTargets::LanguageRecord> record;
    ClientTargets::WithEditor (W::languageEditor, [&] (ClientTargets::Editor& e) { record = e.GetEditedLanguage(); });
    // A language without a code is turned away before anything is sent, with the same message as a
    // failed save.
    if (! record || record->code.isEmpty())
    {
        ClientTargets::Post (W::languageEditor, 66, 0);
        return;
    }
    FormPairs pairs;
    pairs.Add ("SessionID", Sid (*this)).Add ("UserID", Uid())
        .Add ("LanguageCode", record->code).Add ("LanguageName", record->name).Add ("Region", record->region)
        .Add ("ImageURL", record->imageUrl).Add ("NumberOrder", record->numberOrder ? "1" : "0")
        .Add ("FontWindows", record->fontWindows).Add ("FontWin7", record->fontWin7).Add ("FontWin8", record->fontWin8)
        .Add ("FontWin81", record->fontWin81).Add ("FontWin10", record->fontWin10).Add ("FontAndroid", record->fontAndroid)
        .Add ("FontOSX", record->fontOSX).Add ("FontIOS", record->fontIOS).Add ("NewLanguage", Flag (b));
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UpdateLanguage", "metrics/UpdateLanguage", pairs, reply);
    // The reply to a save carries the language list again, and the editor reads it just as after
    // GetLanguageList. Message 65 therefore means a fresh list, and 66 that the save failed.
    if (reply != nullptr && ReadReplyFlag (reply.get(), "LanguageAdmin")
        && ClientTargets::WithEditor (W::languageEditor, [&] (ClientTargets::Editor& e) { e.ReadLanguageList (*reply); }))
        ClientTargets::Post (W::languageEditor, 65, 0);
    else
        ClientTargets::Post (W::languageEditor, 66, 0);
}

// Number 26 means the program's translations and 29 the store's. It selects the window, the path
// and the logged name together, so any other number would be treated as the store's.
void ClientServer::GetTranslations (int number, const juce::String& a)
{
    using W = ClientTargets::Window;
    const auto target = number == 26 ? W::translationEditor : W::storeTranslationEditor;
    if (sessionId == 0)
    {
        ClientTargets::Post (target, 53, 0);
        return;
    }
    const juce::String path = number == 26 ? "metrics/GetTranslations" : "metrics/GetStoreTranslations";
    std::unique_ptr<juce::XmlElement> reply;
    Exchange (number == 26 ? "GetTranslations" : "GetStoreTranslations", path,
              FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("LanguageCode", a), reply);
    // The reply must exist and carry the LanguageAdmin flag; either failure gives the editor the
    // same message 53.
    if (reply == nullptr || ! ReadReplyFlag (reply.get(), "LanguageAdmin"))
    {
        ClientTargets::Post (target, 53, 0);
        return;
    }
    // If the editor can no longer be reached, its table is not read and nothing is posted, unlike
    // the failures above.
    if (ClientTargets::WithEditor (target, [&] (ClientTargets::Editor& e) { e.ReadTable (*reply); }))
        ClientTargets::Post (target, 67, 0);
}

// Here a is the index of the row in the editor and b the language code. The texts come from the
// editor's row, not from the request.
void ClientServer::UpdateTranslation (const juce::String& a, const juce::String& b)
{
    using W = ClientTargets::Window;
    if (! ClientTargets::IsOpen (W::translationEditor))
        return;
    const int index = a.getIntValue();
    std::optional<ClientTargets::TranslationRow> row;
    // Without a session the row stays empty, so the one test below handles both a missing session
    // and a missing row.
    if (sessionId != 0)
        ClientTargets::WithEditor (W::translationEditor, [&] (ClientTargets::Editor& e) { row = e.GetTranslationRow (index); });
    if (! row)
    {
        ClientTargets::Post (W::translationEditor, 69, 0);
        return;
    }
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UpdateTranslation", "metrics/UpdateTranslation",
              FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("LanguageCode", b).Add ("TranslationID", row->id)
                  .Add ("English", row->english).Add ("Translation", row->translation).Add ("Notes", row->notes), reply);
    // Zero is what the editor receives when there is no reply or no LanguageAdmin flag; otherwise
    // it gets the service's own result.
    int value = 0;
    if (reply != nullptr && ReadReplyFlag (reply.get(), "LanguageAdmin"))
    {
        value = ReadReplyInt (reply.get(), "Result");
        if (value == 1)
        {
            // The row takes over the id the service returned, so that a later update of this row
            // can send it as its TranslationID. The index is the one the request came with.
            const int newId = ReadReplyInt (reply.get(), "TranslationID");
            ClientTargets::WithEditor (W::translationEditor, [&] (ClientTargets::Editor& e) { e.SetTranslationRowId (index, newId); });
        }
    }
    ClientTargets::Post (W::translationEditor, 69, value);
}

// The argument is the translation's id itself, not a row index as in UpdateTranslation.
void ClientServer::DeleteTranslation (const juce::String& a)
{
    using W = ClientTargets::Window;
    if (! ClientTargets::IsOpen (W::translationEditor))
        return;
    if (sessionId == 0)
    {
        ClientTargets::Post (W::translationEditor, 69, 0);
        return;
    }
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("DeleteTranslation", "metrics/DeleteTranslation",
              FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("TranslationID", Number (a)), reply);
}

void ClientServer::UpdateStoreTranslation (const juce::String& a, const juce::String& b)
{
    using W = ClientTargets::Window;
    if (! ClientTargets::IsOpen (W::storeTranslationEditor))
        return;
    // As in UpdateTranslation, the row stays empty without a session, and the test below answers
    // for both cases. The row is looked up through the number in a.
    std::optional<ClientTargets::StoreTranslationRow> row;
    if (sessionId != 0)
        ClientTargets::WithEditor (W::storeTranslationEditor, [&] (ClientTargets::Editor& e) { row = e.FindStoreTranslationRow (a.getIntValue()); });
    if (! row)
    {
        ClientTargets::Post (W::storeTranslationEditor, 69, 0);
        return;
    }
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UpdateStoreTranslation", "metrics/UpdateStoreTranslation",
              FormPairs().Add ("SessionID", Sid (*this)).Add ("UserID", Uid()).Add ("LanguageCode", b).Add ("PackageID", row->packageId)
                  .Add ("Enabled", row->enabled ? "1" : "0").Add ("NameEnglish", row->nameEnglish).Add ("DescEnglish", row->descEnglish)
                  .Add ("NameTranslation", row->nameTranslation).Add ("DescTranslation", row->descTranslation), reply);
    // The condition groups as (reply and flag) ? result : 0, so Result is read just when the user
    // may administer languages.
    const int value = reply != nullptr && ReadReplyFlag (reply.get(), "LanguageAdmin") ? ReadReplyInt (reply.get(), "Result") : 0;
    ClientTargets::Post (W::storeTranslationEditor, 69, value);
}

//==================================================================================================
// Mini-game, crash reports, devices, transfers.

void ClientServer::HighScoreRequest (int number, const juce::String& a, const juce::String& b)
{
    if (sessionId == 0)
        return;
    FormPairs pairs;
    pairs.Add ("SessionID", Sid (*this)).Add ("UserID", Uid());
    // Request 32 asks for the lists and needs only the ids; request 33 also reports a level from a
    // and a score from b.
    if (number == 33)
        pairs.Add ("Level", Number (a)).Add ("Score", Number (b));
    // The callback below gets a bare pointer, null when no reply came. The reply stays owned here
    // and is destroyed on return, so the callback must not keep it.
    std::unique_ptr<juce::XmlElement> reply;
    Exchange (number == 32 ? "GetTinderInvaderHighScores" : "RecordTinderInvadersResult",
              number == 32 ? "metrics/GetTinderInvaderHighScores" : "metrics/RecordTinderInvadersResult", pairs, reply);

    // The lists are the mini-game's to read; it posts their refresh to its window.
    if (environment.highScoreReply)
        environment.highScoreReply (reply.get());
}

// Works in two steps: the facts read from the report are sent first, and the id the service
// returns then goes into the name under which the file itself is sent.
void ClientServer::UploadCrashReport (const juce::String& a)
{
    const juce::File report (a);
    // Only a report the crash handler wrote: a regular file directly in the dump folder.
    const auto dumps = juce::File (GetOptions().library_root.Get().replaceCharacter ('\\', '/')).getChildFile (FileNames::dumpFilesFolder);
    // The parent must equal the dump folder, so a report in a subfolder is refused too.
    // IsRegularFile rejects a link in place of the report, and the last test a link in place of
    // the folder.
    if (! juce::File::isAbsolutePath (a) || ! IsRegularFile (report) || report.getParentDirectory() != dumps
        || dumps.isSymbolicLink())
        return;

    // The report's text, up to its first zero byte. Bytes that are not well-formed UTF-8 leave
    // its facts unread (the framework's strings would misread them); the report is still sent.
    juce::String text;
    {
        // The block closes the stream before the same file is sent and deleted below.
        juce::FileInputStream in (report);
        if (! in.openedOk())
            return;
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);
        const auto* chars = static_cast<const char*> (bytes.getData());
        // The block of bytes has no closing zero of its own, so strnlen is bounded by its size,
        // and an empty block is given length 0 without touching its pointer.
        text = Utf8Text::Decode (chars, bytes.isEmpty() ? 0 : strnlen (chars, bytes.getSize())).value_or (juce::String());
    }
    // Reads the number that follows a key on the same line; skip is the key's length, 10 for
    // "SessionID:" and 12 for "BuildNumber:". The line "BuildNumber: 57" gives 57, and a missing
    // key gives 0.
    const auto after = [&text] (const char* key, int skip)
    {
        const int at = text.indexOf (key);
        return at < 0 ? 0 : text.substring (at + skip).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue();
    };
    juce::String module ("Tinderbolt");
    // Tried in this order, so "Android" wins when both occur. The module then becomes the text
    // from the marker to the end of its line.
    for (auto* marker : { "Android", "Mac OS" })
    {
        const int at = text.indexOf (marker);
        if (at > 0)
        {
            module = text.substring (at).upToFirstOccurrenceOf ("\n", false, false).trim();
            break;
        }
    }
    FormPairs pairs;
    pairs.Add ("Module", module).Add ("SessionID", after ("SessionID:", 10)).Add ("ExceptionCode", "0")
        .Add ("ExceptionFlags", "0").Add ("Address", "0").Add ("DumpFile", report.getFileName())
        .Add ("BuildNumber", after ("BuildNumber:", 12));
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UploadCrashReport", "ReportCrash", pairs, reply);
    const int crashId = ReadReplyInt (reply.get(), "CrashID");
    // Without a positive id there is no name to send the file under, so the report stays on disk.
    if (reply == nullptr || crashId <= 0)
        return;

    // Sent from the original bytes, under the name with its last ".txt" changed.
    auto name = report.getFileName();
    // With id 42, "crash.txt" becomes "crash_42.txt", "crash.txt.old" becomes "crash_42.txt.old"
    // and "crash" becomes "crash_42". The 4 is the length of ".txt".
    const int dot = name.lastIndexOf (".txt");
    name = dot >= 0 ? name.substring (0, dot) + "_" + juce::String (crashId) + ".txt" + name.substring (dot + 4)
                    : name + "_" + juce::String (crashId);
    LogLineWithPrefix ({}, "ClientServer::UploadCrashReport: UploadMiniDumpFile");
    if (baseAddress.isNotEmpty())
        HttpExchange::PostFile (baseAddress + "UploadMiniDumpFile", "DumpFile", report, name, MakeOptions());
    report.deleteFile();
}

void ClientServer::GetLocalDevices()
{
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("GetLocalDevices", "metrics/GetLocalDevices",
              FormPairs().Add ("SessionID", Sid (*this)).Add ("DeviceID", DeviceIdNumber()).Add ("UserID", Uid()), reply);
    // A cancelled request still sets devicesDone and signals, so the waiter is released, but
    // devicesCompleted is left alone and the list is not handed on.
    if (runningAborted.load())
    {
        // Whatever arrived is not the list anybody asked for any more.
        LogLineWithPrefix ({}, "ClientServer::GetLocalDevices: cancelled");
        devicesDone = true;
        SignalDone();
        return;
    }
    if (reply != nullptr && environment.setLocalDevices)
        environment.setLocalDevices (*reply);
    devicesDone = true;
    // Says that the request ran to its end without being cancelled, not that a list arrived: it is
    // also set when there was no reply.
    devicesCompleted = true;
    SignalDone();
}

void ClientServer::UpdateDeviceName()
{
    // The environment's callback has priority when it is set; otherwise the name comes from the
    // options. StartSession chooses the name in the same way.
    const auto name = environment.deviceName ? environment.deviceName() : GetOptions().device_name.Get();
    std::unique_ptr<juce::XmlElement> reply;
    Exchange ("UpdateDeviceName", "metrics/UpdateDeviceName",
              FormPairs().Add ("SessionID", Sid (*this)).Add ("DeviceID", DeviceIdNumber()).Add ("UserID", Uid()).Add ("DeviceName", name), reply);
}

// This device is taken as the sender. The song path is in a, the receiving device in b and the
// success flag in c, which is not the order of the form's fields.
void ClientServer::RecordSongTransfer (const juce::String& a, const juce::String& b, const juce::String& c)
{
    if (sessionId == 0)
        return;
    SendRequest ("metrics/RecordSongTransfer", FormPairs().Add ("SessionID", Sid (*this)).Add ("FromDeviceID", DeviceIdNumber())
                     .Add ("ToDeviceID", Number (b)).Add ("SongName", SongName (a)).Add ("Success", Flag (c)), "Result");
}
