/*
 * Shows an update offer, downloads the installer on a worker thread and tells the owner how it
 * ended. Content is the panel, the thread and the message receiver in one: Yes starts run, whose
 * callback posts ids and values back to handleMessage on the message thread. A completed download
 * is started if its signature verifies; otherwise ShowProblem opens a dialog whose Ok posts one
 * more message, and that ends the offer. The atomic cancelled flag is shared by both threads: it
 * aborts the transfer and makes messages still in the queue be ignored.
 */
#include "online/updater/AutoUpdateWindow.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"

namespace
{
// The first three arrive from InstallerDownload, whose ids run posts unchanged, so its numbers
// must agree with these; the last comes from the problem dialog. An id outside this list is
// dropped by handleMessage.
enum { progressMessage = 27, completeMessage = 28, failedMessage = 29, problemClosedMessage = 30 };

// Without a scheme the default-constructed metrics are used, so the window can still be laid out.
SchemeMetrics UpdateMetrics()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics();
    return {};
}

juce::Rectangle<int> UserArea()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1024, 768);
}

// The area's own origin is added, so a user area that does not start at 0,0 is respected. In an
// area of 1920 by 1040 at 0,0, a window of 500 by 300 goes to 710,370.
void CentreInUserArea (juce::Component& window, int width, int height)
{
    const auto area = UserArea();
    window.setBounds (area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2, width, height);
}

/** The problem dialog: the download error and Ok, which reports back to the content. */
class ProblemDialog : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    // The dialog keeps a reference to the content, which therefore has to outlive it; Content owns
    // the dialog and resets it in its destructor. It has no title bar buttons and
    // closeButtonPressed does nothing, so Ok is the way out.
    ProblemDialog (juce::MessageListener& content, double scale)
        : juce::DocumentWindow ("Tinderbolt", juce::Colours::black, 0, true), target (content)
    {
        const auto m = UpdateMetrics();
        label.setText (TRANS ("There was a problem downloading the update. Please check your Internet connection and start Tinderbolt again."),
                       juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (GetDefaultFontName(), m.fontHeights[3], juce::Font::bold));
        ok.addListener (this);
        panel.addAndMakeVisible (label);
        panel.addAndMakeVisible (ok);
        const int w = (int) (400 * scale), h = (int) (200 * scale), margin = (int) (20 * scale);
        panel.setSize (w, h);
        // The text takes what three margins and the button leave: at scale 1 with a control height
        // of 30, it is 110 high, from 20 to 130, and the button starts at 150.
        label.setBounds (margin, margin, w - 2 * margin, h - 3 * margin - m.controlHeight);
        ok.setBounds (w / 2 - m.controlWidth / 2, h - m.controlHeight - margin, m.controlWidth, m.controlHeight);
        setContentNonOwned (&panel, true);
        // The window has just been resized around the panel, so its width and height now include
        // the frame.
        CentreInUserArea (*this, getWidth(), getHeight());
        setVisible (true);
        toFront (true);
    }
    // The panel is a member and is destroyed before the base class, so the window has to let go of
    // it first.
    ~ProblemDialog() override { clearContentComponent(); }
    void closeButtonPressed() override {}
    ButtonControl ok { "Ok" };

private:
    // Posted rather than called, because the handler destroys this dialog together with the button
    // whose click is still being handled.
    void buttonClicked (juce::Button*) override { PostCustomMessage (&target, problemClosedMessage, 0, {}); }
    juce::MessageListener& target;
    juce::Component panel;
    juce::Label label;
};
} // namespace

AutoUpdateWindow::AutoUpdateWindow (UpdateOffer offer, juce::File folder, juce::String key, double scale, Finished finished)
    : juce::DocumentWindow ("Tinderbolt", juce::Colours::black, juce::DocumentWindow::minimiseButton, true)
{
    // The size must be read before the offer is moved into the content on the next line.
    const auto size = offer.GetWindowSize (scale);
    content = std::make_unique<Content> (*this, std::move (offer), std::move (folder), std::move (key), scale, std::move (finished));
    content->setSize (size.getWidth(), size.getHeight());
    setContentNonOwned (content.get(), true);
    CentreInUserArea (*this, getWidth(), getHeight());
    setOpaque (true);
    setVisible (true);
    toFront (true);
}

AutoUpdateWindow::~AutoUpdateWindow()
{
    // The window lets go of the content before it is destroyed; destroying it then stops the
    // download thread.
    clearContentComponent();
    content.reset();
}

juce::DocumentWindow* AutoUpdateWindow::GetProblemDialog() noexcept { return content->GetProblemDialog(); }

AutoUpdateWindow::Content::Content (AutoUpdateWindow& owner, UpdateOffer o, juce::File f, juce::String k, double s, Finished done)
    : juce::Thread ("Auto Update"), window (owner), offer (std::move (o)), folder (std::move (f)), key (std::move (k)), scale (s),
      finished (std::move (done))
{
    const auto m = UpdateMetrics();
    message.setText (offer.message, juce::dontSendNotification);
    message.setColour (juce::Label::textColourId, juce::Colours::white);
    message.setJustificationType (juce::Justification::centredLeft);
    message.setFont (juce::Font (GetDefaultFontName(), m.fontHeights[3], juce::Font::bold));
    changeLog.setMultiLine (true);
    changeLog.setReadOnly (true);
    changeLog.setCaretVisible (false);
    changeLog.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    changeLog.setText (offer.changeLog, false);
    // A forced offer cannot be declined: Yes becomes Ok and No is never added to the panel. Cancel
    // appears once the download starts.
    if (offer.forced)
    {
        yes.setButtonText ("Ok");
        no.setVisible (false);
    }
    for (auto* b : { &yes, &no, &cancel })
        b->addListener (this);
    addAndMakeVisible (message);
    addAndMakeVisible (changeLog);
    addAndMakeVisible (yes);
    if (! offer.forced)
        addAndMakeVisible (no);
    addChildComponent (cancel);
    addChildComponent (progress);
}

AutoUpdateWindow::Content::~Content()
{
    // The thread uses the offer, the folder and the installer, so it must have ended before these
    // members are destroyed.
    StopDownload();
    problem.reset();
}

// Blocks the message thread without a time limit. The download's callback only posts and does not
// wait for this thread, so the two cannot block each other. If the thread was never started, the
// wait returns at once. The cancelled flag is never cleared again.
void AutoUpdateWindow::Content::StopDownload()
{
    cancelled = true;
    signalThreadShouldExit();
    waitForThreadToExit (-1);   // the transfer's abort check ends it at once
}

void AutoUpdateWindow::Content::resized()
{
    const auto m = UpdateMetrics();
    const int margin = (int) (20 * scale), bw = m.controlWidth, bh = m.controlHeight, w = getWidth(), h = getHeight();
    message.setBounds (margin, margin, w - 2 * margin, (int) (25 * scale));
    progress.setBounds (margin, message.getBottom() + margin, w - 2 * margin, bh);
    cancel.setBounds (w - bw - margin, h - bh - margin, bw, bh);
    no.setBounds (w - bw - margin, h - bh - margin, bw, bh);
    // When forced, the button takes No's place. With a width of 600, a margin of 20 and buttons
    // 100 wide, that is x 480; otherwise No is at 480 and this one at 370, which leaves a gap of
    // 10.
    yes.setBounds (offer.forced ? w - bw - margin : w - 2 * bw - margin - margin / 2, h - bh - margin, bw, bh);
    // The change log and the progress bar start at the same height, as only one of them is shown
    // at a time. In the low download layout the height left for the log would be negative, hence
    // the lower bound of 0.
    changeLog.setBounds (margin, message.getBottom() + margin, w - 2 * margin, juce::jmax (0, yes.getY() - 2 * margin - message.getBottom()));
}

// Runs on the worker thread. The installer file is written here without a lock, so handleMessage
// waits for the thread before it reads it.
void AutoUpdateWindow::Content::run()
{
    installer = InstallerDownload::Download (offer, folder, [this] (int id, int value) { PostCustomMessage (this, id, value, {}); },
                                             [this] { return cancelled.load() || threadShouldExit(); });
}

void AutoUpdateWindow::Content::buttonClicked (juce::Button* b)
{
    const int forced = offer.forced ? 1 : 0;
    // The downloading flag is never reset, so a second click cannot start the thread again.
    if (b == &yes && ! downloading)
    {
        downloading = true;
        yes.setVisible (false);
        no.setVisible (false);
        changeLog.setVisible (false);
        progress.setVisible (true);
        cancel.setVisible (true);
        message.setText ("Downloading Tinderbolt Update", juce::dontSendNotification);
        message.setJustificationType (juce::Justification::centred);
        const auto m = UpdateMetrics();
        // 105 is what resized needs besides two rows of controls: four margins of 20 and the
        // message line of 25.
        CentreInUserArea (window, (int) (500 * scale), window.getTitleBarHeight() + (int) (105 * scale) + 2 * m.controlHeight);
        startThread();
    }
    else if (b == &no)
        finished (31, forced);
    else if (b == &cancel)
    {
        cancel.setVisible (false);
        StopDownload();
        finished (31, forced);
    }
}

void AutoUpdateWindow::Content::ShowProblem()
{
    setVisible (false);
    // The cast has to be made here: MessageListener is a private base, so make_unique could not
    // convert the content to it.
    problem = std::make_unique<ProblemDialog> (static_cast<juce::MessageListener&> (*this), scale);
}

void AutoUpdateWindow::Content::handleMessage (const juce::Message& m)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&m);
    // A progress or completion message can still be queued when Cancel is pressed; acting on it
    // would report a second outcome.
    if (custom == nullptr || cancelled)
        return;
    switch (custom->id)
    {
        case progressMessage:
            progress.SetValue (custom->value);
            break;
        case completeMessage:
            cancel.setVisible (false);
            // The message is posted from inside run, before installer is assigned, so the file
            // name is valid only once the thread has ended.
            waitForThreadToExit (-1);
            if (installer.existsAsFile() && InstallerDownload::StartIfSigned (installer, key))
                finished (28, offer.forced ? 1 : 0);
            else
                ShowProblem();
            break;
        case failedMessage:
            cancel.setVisible (false);
            ShowProblem();
            break;
        case problemClosedMessage:
            problem.reset();
            finished (29, offer.forced ? 1 : 0);
            break;
        default:
            break;
    }
}
