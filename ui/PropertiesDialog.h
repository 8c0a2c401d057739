#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"
#include "ui/DropDownListBox.h"

#include <memory>
#include <vector>

/** A dialog of labelled rows stacked from the top; embedded, it is a page of another dialog
    and has no buttons, no panel and no close of its own. Message thread. */
class PropertiesDialog : public CommonDialog
{
public:
    PropertiesDialog (const juce::String& title, bool embedded);
    ~PropertiesDialog() override;

    /** One component as a row, below its label when the label is not empty. */
    void AddProperty (juce::Component* component, const juce::String& label, int width, int height);
    /** Several components side by side as one row; one without a size gets width x height. */
    void AddPropertyRow (const juce::Array<juce::Component*>& components, const juce::String& label, int width,
                         int height);
    void AddSpace (int pixels) noexcept { nextY += pixels; }

    int GetNextY() const noexcept { return nextY; }
    bool IsEmbedded() const noexcept { return embedded; }
    void SetRowIndent (int indent) noexcept { rowIndent = indent; }
    const juce::OwnedArray<juce::Label>& GetRowLabels() const noexcept { return rows; }

    void CloseDialog (int result) override;
    void paint (juce::Graphics& g) override;

private:
    juce::OwnedArray<juce::Label> rows;
    int rowIndent;
    bool embedded;
    int nextY = 0;
};

/** Where the selected instrument track takes its MIDI from and sends it; written on "Set". */
class MidiTrackIODialog : public PropertiesDialog
{
public:
    MidiTrackIODialog();
    ~MidiTrackIODialog() override;

    void buttonClicked (juce::Button* button) override;

    DropDownListBox& GetInputDeviceBox() noexcept { return inputDeviceBox; }
    ButtonControl& GetChannelToggle (int channel) noexcept { return *channelToggles[(size_t) channel - 1]; }
    ButtonControl& GetOmniToggle() noexcept { return omniToggle; }
    DropDownListBox& GetForceOutputBox() noexcept { return forceOutputBox; }
    DropDownListBox& GetSendToTrackBox() noexcept { return sendToTrackBox; }
    DropDownListBox& GetExternalOutputBox() noexcept { return externalOutputBox; }

private:
    void Set();

    DropDownListBox inputDeviceBox;
    std::vector<std::unique_ptr<ButtonControl>> channelToggles;
    ButtonControl omniToggle;
    DropDownListBox forceOutputBox, sendToTrackBox, externalOutputBox;
    juce::StringArray sendToTrackUids;
};

/** Which device input channel or pair the selected audio track records from; written on "Set". */
class AudioTrackIODialog : public PropertiesDialog
{
public:
    AudioTrackIODialog();

    void buttonClicked (juce::Button* button) override;
    DropDownListBox& GetInputChannelBox() noexcept { return inputChannelBox; }

private:
    DropDownListBox inputChannelBox;
    int stereoEntries = 0;
};
