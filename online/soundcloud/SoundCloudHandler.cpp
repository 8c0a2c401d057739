/*
 * Runs a SoundCloud sign-in or track upload on a worker thread and publishes the outcome for the
 * message thread. StartLogin and StartUpload copy their arguments under textLock, set task and
 * start the thread; run then signs in, or uploads and polls the track until it is processed. The
 * texts, the file and the access token are shared under textLock, while progress, done, trackId
 * and loginFailure are atomics that a listener reads after a change message. Each request's
 * shouldAbort callback follows the thread's exit flag, which lets Stop join without a timeout.
 */
#include "online/soundcloud/SoundCloudHandler.h"

#include "app/ServiceSettings.h"
#include "online/client/FormPairs.h"
#include "online/client/HttpExchange.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/Utf8Text.h"

namespace
{
constexpr int pollIntervalMs = 300;

// Gives a void var when the transfer failed or the body is empty, not UTF-8, not JSON or not an
// object; the body [1], for example, parses but has no dynamic object. Callers therefore need only
// the one getDynamicObject test.
juce::var ParseObject (const HttpExchange::Result& result)
{
    if (! result.transferred || result.body.getSize() == 0)
        return {};
    const auto text = Utf8Text::Decode (result.body);
    juce::var parsed;
    if (! text.has_value() || juce::JSON::parse (*text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return {};
    return parsed;
}
} // namespace

SoundCloudHandler::SoundCloudHandler() : juce::Thread ("SoundCloud Handler") {}

SoundCloudHandler::~SoundCloudHandler()
{
    Stop();
}

void SoundCloudHandler::Stop()
{
    signalThreadShouldExit();
    // Wakes run from its wait between two polls, so the join need not sit out the rest of the 300
    // ms.
    notify();
    waitForThreadToExit (-1);
}

void SoundCloudHandler::ReadSettings (juce::ValueTree& tree)
{
    auto child = tree.getOrCreateChildWithName ("SoundCloud", nullptr);
    const auto storedLogin = child.getProperty ("login").toString();
    juce::String storedPassword;
    // A "pass" in the tree wins over the secret store. WriteSettings removes it and stores the
    // password there, so the next save moves it over.
    if (child.hasProperty ("pass"))
        storedPassword = child.getProperty ("pass").toString();
    else if (auto found = SecretStore::Lookup (SecretStore::soundCloudSchema, storedLogin))
        storedPassword = *found;
    const std::lock_guard<std::mutex> l (textLock);
    login = storedLogin;
    password = storedPassword;
}

void SoundCloudHandler::WriteSettings (juce::ValueTree& tree)
{
    auto child = tree.getOrCreateChildWithName ("SoundCloud", nullptr);
    // Comes before the return for an empty login, so the plain password leaves the tree in either
    // case.
    child.removeProperty ("pass", nullptr);
    const auto account = GetLogin();
    if (account.isEmpty())
        return;
    child.setProperty ("login", account, nullptr);
    if (! SecretStore::Store (SecretStore::soundCloudSchema, account, GetPassword()))
        LogLine ("SoundCloud: the password is kept for this run only (no protected storage)");
}

void SoundCloudHandler::StartLogin (const juce::String& newLogin, const juce::String& newPassword)
{
    if (isThreadRunning())
        return;
    {
        const std::lock_guard<std::mutex> l (textLock);
        login = newLogin;
        password = newPassword;
    }
    // Set before the thread starts, because run reads task first to choose its path: 0 signs in
    // only, 1 uploads.
    task = 0;
    startThread();
}

void SoundCloudHandler::StartUpload (const juce::File& newFile, const juce::String& newTitle,
                                     const juce::String& newDescription, bool makePublic)
{
    if (isThreadRunning())
        return;
    // Cleared before the start, so that a listener can't take an earlier upload's completion for
    // this one's.
    done = false;
    {
        const std::lock_guard<std::mutex> l (textLock);
        file = newFile;
        title = newTitle;
        description = newDescription;
        isPublic = makePublic;
    }
    task = 1;
    startThread();
}

juce::String SoundCloudHandler::GetLogin() const
{
    const std::lock_guard<std::mutex> l (textLock);
    return login;
}

juce::String SoundCloudHandler::GetPassword() const
{
    const std::lock_guard<std::mutex> l (textLock);
    return password;
}

juce::String SoundCloudHandler::ContentTypeFor (const juce::File& f)
{
    return f.hasFileExtension ("ogg") ? "audio/ogg" : "audio/wav";
}

void SoundCloudHandler::run()
{
    if (task.load() == 0)
        LogIn();
    else
    {
        if (! signedIn)
            LogIn();
        UploadTrack();
        sendChangeMessage();
        const int id = trackId.load();
        if (id > 0)
            while (! IsTrackFinished (id))
            {
                // Tested on both sides of the wait: an aborted request makes IsTrackFinished
                // return false, and the exit may also be asked for during the pause. Leaving here
                // keeps done false and sends no further change message.
                if (threadShouldExit())
                    return;
                wait (pollIntervalMs);
                if (threadShouldExit())
                    return;
            }
        Fetch (TracksUrl (id));
        progress = 1.0f;
        done = true;
    }
    sendChangeMessage();
}

// A reply that is no JSON object leaves the stored token alone; an object replaces it, even with
// an empty one. The reply {"error":"invalid_grant"} has no access_token, so it gives invalidLogin.
// A bad setting counts as noConnection, and only the log names it.
SoundCloudHandler::LoginOutcome SoundCloudHandler::RequestToken (const juce::String& account, const juce::String& secretWord)
{
    const auto bad = ServiceSettings::FindBadSoundCloudSetting();
    if (bad.isNotEmpty())
    {
        LogLine ("SoundCloud: the setting " + bad + " is missing or malformed; nothing was sent");
        return LoginOutcome::noConnection;
    }
    FormPairs form;
    form.Add ("client_id", ServiceSettings::GetSoundCloudClientId())
        .Add ("client_secret", ServiceSettings::GetSoundCloudClientSecret())
        .Add ("grant_type", "password")
        .Add ("username", account)
        .Add ("password", secretWord)
        .Add ("scope", "non-expiring");
    HttpExchange::Options options;
    options.shouldAbort = [this] { return threadShouldExit(); };
    const auto reply = ParseObject (HttpExchange::PostForm (ServiceSettings::GetSoundCloudBase() + "oauth2/token", form, options));
    if (reply.getDynamicObject() == nullptr)
        return LoginOutcome::noConnection;
    const auto token = reply.getProperty ("access_token", {}).toString();
    {
        const std::lock_guard<std::mutex> l (textLock);
        accessToken = token;
    }
    return token.isNotEmpty() ? LoginOutcome::signedIn : LoginOutcome::invalidLogin;
}

void SoundCloudHandler::LogIn()
{
    const auto outcome = RequestToken (GetLogin(), GetPassword());
    if (outcome == LoginOutcome::signedIn)
    {
        signedIn = true;
        return;
    }
    LogLine (outcome == LoginOutcome::noConnection ? "SoundCloud: no answer to the sign-in" : "SoundCloud: the sign-in was refused");
    // Holds 0 or 1 until TakeLoginFailure swaps it for -1; the change message that run sends later
    // prompts the listener to take it.
    loginFailure = (int) outcome;
}

void SoundCloudHandler::UploadTrack()
{
    juce::File upload;
    FormPairs fields;
    {
        // Copies everything in one locked block and releases the lock before the transfer, so
        // GetLogin and GetPassword don't wait for the network.
        const std::lock_guard<std::mutex> l (textLock);
        upload = file;
        fields.Add ("oauth_token", accessToken)
            .Add ("track[title]", title)
            .Add ("track[description]", description)
            .Add ("track[genre]", juce::String())
            .Add ("track[sharing]", isPublic ? "public" : "private");
    }
    HttpExchange::Options options;
    options.shouldAbort = [this] { return threadShouldExit(); };
    options.uploadProgress = [this] (juce::int64 sent, juce::int64 total) {
        // Keeps the division below from running on a total of 0. Otherwise 512 of 2048 bytes gives
        // 0.25, and a change message goes out only when the share has moved.
        if (total == 0)
            return;
        const auto share = (float) ((double) sent / (double) total);
        if (share != progress.load())
        {
            progress = share;
            sendChangeMessage();
        }
    };
    const auto base = ServiceSettings::GetSoundCloudBase();
    if (ServiceSettings::FindBadSoundCloudSetting().isEmpty())
    {
        const auto reply = ParseObject (HttpExchange::PostFields (base + "tracks.json", fields, "track[asset_data]", upload,
                                                                  upload.getFileName(), ContentTypeFor (upload), options));
        if (reply.getDynamicObject() != nullptr)
            trackId = (int) reply.getProperty ("id", 0);
    }
    // Full progress while done is still false is what the dialog shows as SoundCloud processing
    // the track.
    progress = 1.0f;
}

// The base has to end in a slash, since the path is appended as it stands. The token is encoded so
// that a character such as & can't end the parameter early.
juce::String SoundCloudHandler::TracksUrl (int id) const
{
    juce::String token;
    {
        const std::lock_guard<std::mutex> l (textLock);
        token = accessToken;
    }
    return ServiceSettings::GetSoundCloudBase() + "tracks/" + juce::String (id) + ".json?oauth_token="
           + FormPairs::EncodeComponent (token);
}

juce::String SoundCloudHandler::Fetch (const juce::String& url)
{
    if (ServiceSettings::FindBadSoundCloudSetting().isNotEmpty())
        return {};
    HttpExchange::Options options;
    options.shouldAbort = [this] { return threadShouldExit(); };
    juce::MemoryOutputStream body;
    const auto result = HttpExchange::Get (url, body, options);
    if (! result.transferred)
        return {};
    return Utf8Text::Decode (body.getData(), body.getDataSize()).value_or (juce::String());
}

// A failed fetch, an unreadable reply and any state but "finished" all give false, so run simply
// asks again after its pause.
bool SoundCloudHandler::IsTrackFinished (int id)
{
    juce::var parsed;
    if (juce::JSON::parse (Fetch (TracksUrl (id)), parsed).failed() || parsed.getDynamicObject() == nullptr)
        return false;
    return parsed.getProperty ("state", {}).toString() == "finished";
}
