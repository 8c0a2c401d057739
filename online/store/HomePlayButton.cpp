/*
 * Plays a package's preview through the server, downloading it first when it is not on disk.
 * Click() marks the button as playing and either posts playMessage directly or starts the thread,
 * which posts it after the fetch. handleMessage() then starts the audition and a timer that polls
 * until it ends. The atomic flags playing and downloading link the two threads: a stop during the
 * fetch clears playing, and the thread then posts nothing.
 */
#include "online/store/HomePlayButton.h"

#include "app/ContentAddresses.h"
#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "online/client/ClientServer.h"
#include "online/client/HttpExchange.h"
#include "online/store/StoreLook.h"
#include "online/store/StorePaths.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "platform/Threading.h"

namespace
{
// Set by Click() and cleared when that button stops or is destroyed, so it does not outlive its
// button.
HomePlayButton* currentPreview = nullptr;

/** A preview larger than this is not a preview. */
constexpr juce::int64 maxPreviewBytes = (juce::int64) 64 << 20;

class CappedFileStream : public juce::OutputStream
{
public:
    explicit CappedFileStream (juce::FileOutputStream& f) : file (f) {}
    bool write (const void* data, size_t n) override
    {
        // The block that would pass the limit is refused whole, and the count covers only blocks
        // let through to the file.
        if (written + (juce::int64) n > maxPreviewBytes)
            return false;
        written += (juce::int64) n;
        return file.write (data, n);
    }
    void flush() override { file.flush(); }
    juce::int64 getPosition() override { return written; }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 written = 0;

private:
    juce::FileOutputStream& file;
};
} // namespace

HomePlayButton::HomePlayButton (const juce::String& previewUrl, int id)
    : juce::Thread ("Preview Pack Thread"), url (previewUrl), packageId (id)
{
    const auto root = GetOptions().library_root.Get();
    const auto name = StorePaths::LastSegmentName (url);
    // Without an absolute library root or a usable name the file stays empty, which run() checks
    // before it fetches.
    if (juce::File::isAbsolutePath (root) && name.isNotEmpty())
        previewFile = juce::File (root).getChildFile ("Previews").getChildFile (name);
    setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    ShowImage (false);
    const auto play = StoreLook::SkinImage ("play_clip_icon.svg");
    setSize (play.isValid() ? play.getWidth() : StoreLook::ButtonHeight(), StoreLook::ButtonHeight());
}

HomePlayButton::~HomePlayButton()
{
    if (currentPreview == this)
        currentPreview = nullptr;
    // The thread uses the members, so it is joined before they go away.
    stopThread (-1);   // the fetch's abort check ends it at once
    stopTimer();
}

HomePlayButton* HomePlayButton::GetCurrentPreview() noexcept { return currentPreview; }

void HomePlayButton::StopCurrentPreview()
{
    if (currentPreview != nullptr)
        currentPreview->Stop();
}

void HomePlayButton::ShowImage (bool stop)
{
    setImage (StoreLook::SkinImage (stop ? "stop_icon.svg" : "play_clip_icon.svg"));
    repaint();
}

void HomePlayButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && contains (event.getPosition()))
        Click();
}

void HomePlayButton::Click()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (playing.load())
    {
        Stop();
        return;
    }
    // The other preview is stopped while the pointer still leads to it.
    if (currentPreview != nullptr && currentPreview != this)
        currentPreview->Stop();
    playing = true;
    ShowImage (true);
    currentPreview = this;
    // A fetch from an earlier click is still running; it finds playing set again when it ends and
    // posts the message itself.
    if (downloading.load())
        return;
    if (previewFile.existsAsFile())
        PostCustomMessage (this, playMessage, 0, {});
    else
        startThread();
}

void HomePlayButton::run()
{
    downloading = true;
    if (previewFile != juce::File() && ! previewFile.exists())
    {
        previewFile.getParentDirectory().createDirectory();
        // The address is checked here and again for each redirect, so a trusted start cannot lead
        // to an untrusted host.
        if (IsTrustedContentUrl (url) && ! StorePaths::IsLink (previewFile))
        {
            juce::int64 written = 0;
            {
                // The inner scope closes the file before it is deleted or played; Windows refuses
                // to delete a file that is open this way.
                juce::FileOutputStream out (previewFile, 65536);
                if (out.openedOk())
                {
                    CappedFileStream capped (out);
                    HttpExchange::Options options;
                    options.shouldAbort = [this] { return threadShouldExit(); };
                    options.acceptRedirect = [] (const juce::String& next) { return IsTrustedContentUrl (next); };
                    const auto result = HttpExchange::Get (url, capped, options);
                    // Bytes count only for a complete transfer with status 200, so an error page
                    // or a cut-off download is treated as nothing.
                    written = result.transferred && result.status == 200 ? capped.written : 0;
                }
            }
            // A fetch that brought nothing (or a broken one) keeps no file and plays nothing.
            if (written == 0)
            {
                // A leftover file would pass the existence test in Click() and be played next
                // time.
                previewFile.deleteFile();
                downloading = false;
                return;
            }
        }
    }
    // The server call and the timer belong to the message thread, so the fetch only posts a
    // message.
    if (playing.load() && ! threadShouldExit())
        PostCustomMessage (this, playMessage, 0, {});
    downloading = false;
}

void HomePlayButton::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const CustomMessage*> (&message);
    // playing is tested again because a stop can come between posting and delivery.
    if (m == nullptr || m->id != playMessage || ! playing.load())
        return;
    CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::FromString (previewFile.getFullPathName()), {});
    if (auto* client = ClientServer::GetInstance())
        client->QueueRequest (12, juce::String (packageId));
    startTimer (pollPeriodMs);
}

void HomePlayButton::timerCallback()
{
    // The server still reports an audition, so polling goes on; the button falls back within about
    // 200 ms of its end.
    if (CallServerDirect (DT_GLOBAL, DF_AUDITION).GetBool())
        return;
    stopTimer();
    BecomeStopped();
}

// Resets only the button's own state. The timer uses it when the audition has already ended, with
// no stop to send.
void HomePlayButton::BecomeStopped()
{
    ShowImage (false);
    playing = false;
    if (currentPreview == this)
        currentPreview = nullptr;
}

void HomePlayButton::Stop()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer();
    // During a fetch this button has no audition to end, and the download carries on so that the
    // file is there for a later click.
    if (! downloading.load())
        CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::MakeEmptyText(), {});
    BecomeStopped();
}
