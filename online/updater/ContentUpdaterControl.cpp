/*
 * Shows the content download and drives it from a worker thread. The constructor starts the thread
 * at once; run passes each report on as a posted message, and handleMessage turns it into changes
 * of the controls on the message thread. One button serves as Cancel and, after a failure, as
 * Quit. The finished flag is touched only on the message thread and marks that an outcome has been
 * handed to the owner; later clicks and messages are then ignored. The atomic cancelled flag is
 * what the worker reads.
 */
#include "online/updater/ContentUpdaterControl.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"
#include "platform/Log.h"

namespace
{
SchemeMetrics PanelMetrics()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics();
    return {};
}

// Without a scheme a light grey stands in for the palette's text colour.
juce::Colour TextColour()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetPalette().GetRoles().text;
    return juce::Colour (0xffc8c8c8);
}

void StyleLabel (juce::Label& label, float height)
{
    label.setFont (juce::Font (GetDefaultFontName(), height, juce::Font::bold));
    label.setColour (juce::Label::textColourId, TextColour());
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

ContentUpdaterControl::ContentUpdaterControl (juce::File libraryFolder, juce::String productionBase, Callbacks c)
    : juce::Thread ("Content Updater"), installer (std::move (libraryFolder), std::move (productionBase)), callbacks (std::move (c))
{
    setName ("Tinderbolt");
    const auto m = PanelMetrics();
    StyleLabel (status, m.fontHeights[3]);
    status.setText ("Downloading Tinderbolt content...", juce::dontSendNotification);
    StyleLabel (warning, m.fontHeights[2]);
    warning.setText ("If you cancel, you will not be able to use Tinderbolt.", juce::dontSendNotification);
    StyleLabel (error, m.fontHeights[2]);
    // Keeps the label from squeezing its letters to fit, so a long error wraps onto further lines.
    error.setMinimumHorizontalScale (1.0f);
    // Three lines of text in three lines' height: the label's own top and bottom border would
    // leave room for two, cutting the download error's last words.
    error.setBorderSize (juce::BorderSize<int> (0, 5, 0, 5));
    addAndMakeVisible (status);
    addAndMakeVisible (progress);
    addAndMakeVisible (warning);
    addAndMakeVisible (button);
    addChildComponent (error);
    button.addListener (this);
    progress.SetValue (0);

    // Reports may be posted while the constructor is still running, but they are handled only when
    // the message thread returns to its loop, with the panel complete.
    startThread();
    // The sum matches resized from top to bottom. With margins of 20, a status line of 18, a gap
    // of 8 and controls of 30 it is 146: the button ends at 126 and a margin remains.
    setSize (m.dialogWidth, (int) (3 * m.marginSize + m.fontHeights[3] + m.smallGap + 2 * m.controlHeight));
}

ContentUpdaterControl::~ContentUpdaterControl()
{
    // The thread uses the installer and the flags, so it has to end before the members are
    // destroyed.
    StopWork();
}

// Blocks the message thread until the worker has ended. The worker only posts its reports, so it
// never waits for this thread in turn. A second call, from the destructor after a click, returns
// at once.
void ContentUpdaterControl::StopWork()
{
    cancelled = true;
    signalThreadShouldExit();
    waitForThreadToExit (-1);   // the transfer's abort check ends it at once
}

void ContentUpdaterControl::resized()
{
    const auto m = PanelMetrics();
    const int W = getWidth(), r = m.controlHeight, w = m.wideControlWidth;
    status.setBounds (m.marginSize, m.marginSize, W - 2 * m.marginSize, (int) m.fontHeights[3]);
    progress.setBounds (m.marginSize, status.getBottom() + m.smallGap, W - 2 * m.marginSize, r);
    // The warning ends where the button begins: a margin wider, it ran under the button, which
    // hid the sentence's last word.
    button.setBounds (W - w - m.marginSize, progress.getBottom() + m.marginSize, w, r);
    warning.setBounds (m.marginSize, button.getY(), button.getX() - m.marginSize, r);
    // The error takes the place of the progress bar, which is hidden when it shows. Its height is
    // rounded up so that the third line is not cut: a font height of 14.5 gives 43.5, hence 44.
    error.setBounds (progress.getBounds().withHeight ((int) std::ceil (3 * m.fontHeights[2])));
}

void ContentUpdaterControl::run()
{
    installer.Run ([this] (int id, int value, const juce::String& text) { PostCustomMessage (this, id, value, text); },
                   [this] { return cancelled.load() || threadShouldExit(); });
}

void ContentUpdaterControl::buttonClicked (juce::Button* clicked)
{
    if (clicked != &button || finished)
        return;
    // Set before the wait, so that reports the worker posted before it ended are dropped
    // afterwards.
    finished = true;
    button.setEnabled (false);
    StopWork();
    // The archive can be deleted only after StopWork, when the worker no longer writes to it.
    installer.GetArchiveFile().deleteFile();
    if (callbacks.quit)
        callbacks.quit();
}

void ContentUpdaterControl::handleMessage (const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr || finished)
        return;
    switch (custom->id)
    {
        case ContentInstaller::progress:
            progress.SetValue (custom->value);
            break;
        case ContentInstaller::installing:
            status.setText (custom->text, juce::dontSendNotification);
            // From here on the user cannot cancel: the files are being written over the library.
            button.setVisible (false);
            warning.setVisible (false);
            break;
        case ContentInstaller::installed:
            finished = true;
            button.setEnabled (false);
            if (callbacks.installed)
                callbacks.installed();
            break;
        case ContentInstaller::failed:
            LogLine ("Library Content download failed");
            // The button is brought back because the installing report may have hidden it. The
            // finished flag stays false here, so a click still reaches the quit callback.
            button.setVisible (true);
            button.setEnabled (true);
            progress.setVisible (false);
            warning.setVisible (false);
            // A value of 1 means that the unpack failed; the failures before it report 0 and share
            // the download text.
            error.setText (custom->value == 1 ? TRANS ("There was a problem unpacking the files. Please try again.")
                                              : TRANS ("There was a problem downloading the update. Please check your Internet connection and start Tinderbolt again."),
                           juce::dontSendNotification);
            error.setVisible (true);
            button.setButtonText (TRANS ("Quit"));
            break;
        default:
            break;
    }
}
