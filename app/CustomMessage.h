#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A message posted to a component's MessageListener: an id of the program-wide vocabulary,
    an int, a text and, for some ids, an object pointer that the message does not own.
    Delivered on the message thread in posting order per receiver; a receiver deleted before
    delivery gets nothing. */
class CustomMessage : public juce::Message
{
public:
    CustomMessage (int id, int value, const juce::String& text, void* object = nullptr);

    const int id;
    const int value;
    const juce::String text;
    void* const object;
};

/** Message ids. Ids handled by the application object and the main window (content); the
    component-private ids are listed with their components. */
namespace MessageId
{
enum : int
{
    SessionUp = 19,
    ShowDialog = 23,
    CloseTopDialog = 24,
    BannerChanged = 25,
    OpenStorePage = 26,
    UpdateFinished = 28,
    UpdateWindowClosed = 29,
    ContentUpdaterClosed = 31,
    PackageDownloading = 33,
    PackageDownloaded = 34,
    HideDownloadProgress = 35,
    PackageInstalling = 38,
    VerificationEmailSent = 43,
    StartupFinished = 45,
    WindowAction = 48,
    ShowProgress = 50,
    ShowProgressAlternate = 51,
    SetProgressText = 52,
    RemoveProgress = 53,
    CloseAllDialogs = 54,
    ServiceOffline = 57,
    ServiceOnline = 58,
    CloseMiniGame = 74,
    PlayMiniGame = 75,
    ShowMiniGameScores = 76,
    ResumeMiniGame = 78,
    MiniGameHighScores = 79,
    StoreEntriesChanged = 80,
    TransferNameConflict = 84,
    TransferReceived = 85,
};
}

/** Posts a CustomMessage (object null). A null listener does nothing. Any thread. */
void PostCustomMessage (juce::MessageListener* listener, int id, int value, const juce::String& text);

/** Posts a CustomMessage with value 0, an empty text and the object; the id's protocol says
    who owns the object. A null listener does nothing. Any thread. */
void PostObjectMessage (juce::MessageListener* listener, int id, void* object);

/** The main window's listener, which the main window registers for its lifetime. Posting to
    it from any thread is safe against the window going away: the registration and the posts
    share one lock. */
void SetMainWindowMessageTarget (juce::MessageListener* listener);
void PostMainWindowMessage (int id, int value, const juce::String& text);
void PostMainWindowObjectMessage (int id, void* object);
bool HasMainWindowMessageTarget();

/** The open mini-game dialog's listener and its game's pause, registered by the dialog for its
    lifetime (null and an empty function clear them). The registration, the pause and every post
    share one lock, so nothing reaches a dialog that is being deleted. Any thread. */
void SetMiniGameTarget (juce::MessageListener* listener, std::function<void()> pause);
/** Calls the registered pause under the lock; false when no dialog is open. */
bool PauseMiniGame();
void PostMiniGameMessage (int id, int value, const juce::String& text);
bool HasMiniGameTarget();
