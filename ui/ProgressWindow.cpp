/*
 * Shows the progress of a long job as a centred panel over a dimmed layer. ProgressWindow is the
 * layer: it passes text, progress and the Cancel button's visibility to its ProgressDialog and
 * recentres it on resizing. The dialog stores these values, widens itself for long text and paints
 * the bar from them. Cancel and Escape both end in buttonClicked, which cancels the worker jobs
 * but leaves the dialog showing.
 */
#include "ui/ProgressWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WorkerThreadPool.h"
#include "server/DataTypes.h"

namespace
{
// Shared by SetText, which measures with it, and paint, so the measured width matches what is
// drawn.
juce::Font DialogTextFont()
{
    return juce::Font (GetDefaultFontName(), GetDrawingMetrics().dialogTextHeight, juce::Font::plain);
}
}

ProgressDialog::ProgressDialog()
{
    const auto& m = GetDrawingMetrics();
    cancelButton = std::make_unique<ButtonControl> (TRANS ("Cancel"));
    // It sends nothing to the server, so it has nothing to poll.
    cancelButton->stopTimer();
    cancelButton->SetSendsServerValue (false);
    cancelButton->SetTarget (0, DF_CLOSE, -1);
    cancelButton->setSize (m.standardControlWidth, m.buttonHeight);
    cancelButton->clearShortcuts();
    cancelButton->addListener (this);
    addChildComponent (cancelButton.get());
    setVisible (false);
    // Needed for keyPressed to receive Escape.
    setWantsKeyboardFocus (true);
}

ProgressDialog::~ProgressDialog()
{
    cancelButton->removeListener (this);
}

// Without a parent there is nothing to centre in, so only the size changes.
void ProgressDialog::Centre (int width, int height)
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds().withSizeKeepingCentre (width, height));
    else
        setSize (width, height);
}

void ProgressDialog::Show()
{
    const auto& m = GetDrawingMetrics();
    text.clear();
    setVisible (true);
    // Set before any text arrives, as SetText uses it as the lower limit for the width.
    minimumWidth = 4 * m.wideControlWidth;
    Centre (minimumWidth, m.dialogSpacing + 4 * m.buttonHeight);
    toFront (true);
    setAlwaysOnTop (true);
}

void ProgressDialog::SetText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    // The width follows the text both ways but stops at the minimum. With a minimum of 400 and
    // spacing of 20, text 450 wide gives 490, and a short text afterwards brings it back to 400.
    const int width = juce::jmax (minimumWidth, DialogTextFont().getStringWidth (text) + 2 * GetDrawingMetrics().dialogSpacing);
    if (width != getWidth())
        Centre (width, getHeight());
    repaint();
}

void ProgressDialog::SetProgress (double value)
{
    const double clamped = juce::jlimit (0.0, 1.0, value);
    // The tolerance is below the spacing of doubles near 1, so in practice this skips repaints for
    // an unchanged value. It compares after clamping: 1.7 following 1.0 changes nothing.
    if (std::abs (clamped - progress) < 1e-16)
        return;
    progress = clamped;
    repaint();
}

void ProgressDialog::ShowCancelButton (bool show)
{
    cancelButton->setVisible (show);
    repaint();
}

void ProgressDialog::resized()
{
    const auto& m = GetDrawingMetrics();
    // paint also takes the bar's top from this position, so it matters even while the button is
    // hidden.
    cancelButton->setTopLeftPosition (getWidth() - cancelButton->getWidth() - m.dialogMargin - m.dialogSpacing,
                                      getHeight() - cancelButton->getHeight() - m.dialogMargin - m.dialogSpacing);
}

void ProgressDialog::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const auto panel = getLocalBounds().expanded (m.skinUnit);
    DrawPanelInRect (g, panel, roles.popupFill, roles.popupOutline);

    auto textArea = panel;
    // Leaves the bottom strip free for the button or the bar; with neither, the text is centred in
    // the whole panel.
    if (cancelButton->isVisible() || progress > 0.0)
        textArea.setHeight (panel.getHeight() - m.dialogSpacing - m.buttonHeight);
    g.setColour (roles.text);
    g.setFont (DialogTextFont());
    g.drawFittedText (text, textArea, juce::Justification::centred, 2, 1.0f);

    if (progress <= 0.0)
        return;
    const int barX = panel.getX() + m.dialogSpacing;
    // The panel begins one skinUnit outside the component. With width 400, skinUnit 1 and spacing
    // 20 it is 402 wide from -1, so barX is 19 and the bar 364, less the Cancel button's width
    // when that is visible.
    int barWidth = panel.getWidth() - 2 * barX;
    if (cancelButton->isVisible())
        barWidth -= cancelButton->getWidth();
    const auto bar = juce::Rectangle<int> (barX, cancelButton->getY(), barWidth, m.buttonHeight).reduced (m.skinUnit);
    DrawPanelInRect (g, bar, roles.shade, juce::Colours::transparentBlack);
    const int filled = juce::roundToInt (barWidth * progress);
    // A fill narrower than its two rounded corners is left out. For a bar of 284 and a corner size
    // of 4, 2% gives 6 and draws nothing, while 3% gives 9 and is drawn.
    if ((float) filled > 2.0f * m.cornerSize)
        DrawPanelInRect (g, bar.withWidth (filled).reduced ((int) m.outlineThickness), roles.highlight,
                         juce::Colours::transparentBlack);
}

bool ProgressDialog::keyPressed (const juce::KeyPress& key)
{
    // Escape clicks Cancel; handled here rather than as a button shortcut, which only reacts to
    // the keyboard's state and so would click a second time.
    if (key != juce::KeyPress::escapeKey || ! cancelButton->isVisible())
        return false;
    cancelButton->triggerClick();
    return true;
}

void ProgressDialog::buttonClicked (juce::Button* button)
{
    if (button == cancelButton.get())
        CancelWorkerJobs();
}

//==================================================================================================
ProgressWindow::ProgressWindow()
{
    addChildComponent (dialog);
}

void ProgressWindow::Show()
{
    SetDialogHidden (false);
    dialog.Show();
    setVisible (true);
    toFront (false);
}

// Hides the panel and the dimming together but leaves the layer itself visible, so it still covers
// what lies under it.
void ProgressWindow::SetDialogHidden (bool hidden)
{
    dialogHidden = hidden;
    dialog.setVisible (! hidden);
    repaint();
}

void ProgressWindow::resized()
{
    dialog.setBounds (getLocalBounds().withSizeKeepingCentre (dialog.getWidth(), dialog.getHeight()));
}

void ProgressWindow::paint (juce::Graphics& g)
{
    if (! dialogHidden)
        g.fillAll (GetDrawingPalette().GetRoles().shade);
}
