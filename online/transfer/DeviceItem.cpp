/*
 * Shows one device as a row with its name on the left and a progress bar or a failure text on the
 * right. SetSelected and SetFailed change the selection and both visibilities together, so bar and
 * failure text are never shown at once. A click passes through SetSelected before the callback
 * runs, so the callback sees the new state.
 */
#include "online/transfer/DeviceItem.h"

#include "app/DrawingHelpers.h"
#include "online/transfer/TransferDialogLook.h"

DeviceItem::DeviceItem (int id, const juce::String& deviceName, std::function<void()> changed)
    : deviceId (id), selectionChanged (std::move (changed))
{
    TransferDialogLook::StyleLabel (name, juce::Justification::centredLeft);
    name.setText (deviceName, juce::dontSendNotification);
    name.setInterceptsMouseClicks (false, false);   // the item takes the label's clicks
    addAndMakeVisible (name);
    TransferDialogLook::StyleLabel (failure, juce::Justification::centred);
    failure.setColour (juce::Label::textColourId, TransferDialogLook::ErrorColour());
    failure.setText (TRANS ("transfer failed"), juce::dontSendNotification);
    failure.setInterceptsMouseClicks (false, false);
    addChildComponent (failure);
    progress.setInterceptsMouseClicks (false, false);
    addChildComponent (progress);
}

void DeviceItem::SetSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    // Each change of selection starts over: the bar returns to 0 and an earlier failure
    // disappears.
    progress.SetValue (0);
    progress.setVisible (selected);
    failure.setVisible (false);
    repaint();
}

void DeviceItem::SetFailed (bool failed)
{
    if (failed)
        selected = false;
    failure.setVisible (failed);
    progress.setVisible (! failed && selected);
    repaint();
}

void DeviceItem::resized()
{
    const int s = TransferDialogLook::Spacing(), h = TransferDialogLook::ControlHeight();
    const int w = getWidth(), top = getHeight() / 2 - h / 2;
    // With a width of 500 and a spacing of 10, the name covers 10 to 300 and the bar 310 to 490,
    // which leaves 10 at the right edge.
    name.setBounds (s, top, 3 * w / 5 - s, h);
    progress.setBounds (name.getRight() + s, top, 2 * w / 5 - 2 * s, h);
    failure.setBounds (progress.getBounds());
}

void DeviceItem::paint (juce::Graphics& g)
{
    g.fillAll (TransferDialogLook::PanelColour());
    const auto colour = TransferDialogLook::ItemColour (selected);
    DrawPanelInRect (g, getLocalBounds(), colour, colour);
}

void DeviceItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // The end of a scroll drag must not toggle the row, and a disabled row ignores clicks.
    if (WasDragged() || ! isEnabled())
        return;
    SetSelected (! selected);
    if (selectionChanged)
        selectionChanged();
}
