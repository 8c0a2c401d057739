#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

/** Signs the user in to SoundCloud (the password grant), uploads a mixdown as a new track and
    waits until SoundCloud has processed it, on a thread of its own ("SoundCloud Handler"). Its
    listener hears of every step through change messages (on the message thread) and reads the
    state, which the worker writes atomically. A failed sign-in is recorded, not shown: the
    dialog shows it on the message thread. Every request ends as soon as the thread is asked to
    exit, so the thread is always joined, never killed. The API's base, the client id and the
    client secret are settings (ServiceSettings); a malformed one stops the sign-in before
    anything is sent. The password is kept in the Secret Service, never in the settings file.
    Start and settings calls: message thread. */
class SoundCloudHandler : public juce::Thread,
                          public juce::ChangeBroadcaster,
                          public juce::DeletedAtShutdown
{
public:
    enum class LoginOutcome { noConnection = 0, invalidLogin = 1, signedIn = 2 };

    SoundCloudHandler();
    ~SoundCloudHandler() override;

    /** Takes the login from the "SoundCloud" child (created when missing) and the password from
        the protected storage, or from an older file's "pass". */
    void ReadSettings (juce::ValueTree& tree);
    /** Sets "login" on the "SoundCloud" child and stores the password in the protected storage;
        nothing with an empty login. An older "pass" is removed. */
    void WriteSettings (juce::ValueTree& tree);

    /** Both do nothing while the thread runs. */
    void StartLogin (const juce::String& login, const juce::String& password);
    void StartUpload (const juce::File& file, const juce::String& title, const juce::String& description, bool isPublic);

    /** Asks the thread to stop and joins it (each request ends at once on the request). */
    void Stop();

    juce::String GetLogin() const;
    juce::String GetPassword() const;
    bool IsSignedIn() const noexcept { return signedIn.load(); }
    float GetProgress() const noexcept { return progress.load(); }
    bool IsDone() const noexcept { return done.load(); }
    int GetTrackId() const noexcept { return trackId.load(); }

    /** The failed sign-in to report, once: the outcome of the last failure, or -1. */
    int TakeLoginFailure() noexcept { return loginFailure.exchange (-1); }

    /** The steps, run by the thread; public for the tests of the exchanges. */
    LoginOutcome RequestToken (const juce::String& login, const juce::String& password);
    bool IsTrackFinished (int id);

    /** The file part's content type: the mixdown is Ogg Vorbis. */
    static juce::String ContentTypeFor (const juce::File& file);

    void run() override;

private:
    void LogIn();
    void UploadTrack();
    juce::String Fetch (const juce::String& url);
    juce::String TracksUrl (int id) const;

    mutable std::mutex textLock;
    juce::String login, password, accessToken, title, description;
    juce::File file;
    bool isPublic = true;
    std::atomic<int> task { 0 };
    std::atomic<bool> signedIn { false }, done { false };
    std::atomic<float> progress { 0.0f };
    std::atomic<int> trackId { 0 }, loginFailure { -1 };

    JUCE_DECLARE_NON_COPYABLE (SoundCloudHandler)
};
