#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickAndHoldWatcher.h"
#include "ui/ModalDialogListener.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommonDialog;

/** One slot of the selected drum sound's effect chain: an effect with its name between its
    input and output meters, the add slot ("+ Effect") that opens the effect browser, or
    nothing. It keeps only its index and reads the chain through the server on every use; its
    meters follow the effect in the slot on a 50 ms timer. A click opens the effect's editor, a
    right click or a held press its menu. Message thread. */
class DrumSoundStreamProcessorControl : public juce::Component,
                                        public juce::Timer,
                                        public juce::MessageListener,
                                        public BaseGuiControl,
                                        public ClickAndHoldWatcher::Listener,
                                        public ModalDialogListener
{
public:
    enum MenuItems { deleteItem = 1777, lessonStepItem = 1898, chainLessonStepItem = 1899 };
    enum Messages { openEditorMessage = 5, openBrowserMessage = 14 };
    static constexpr int meterPollMs = 50;

    DrumSoundStreamProcessorControl();
    ~DrumSoundStreamProcessorControl() override;

    void SetSlotIndex (int index);
    int GetSlotIndex() const noexcept { return slotIndex; }
    VUMeter& GetInputMeter() noexcept { return inputMeter; }
    VUMeter& GetOutputMeter() noexcept { return outputMeter; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void timerCallback() override;
    void handleMessage (const juce::Message& message) override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    void ClickAndHold() override;
    /** The delete question's answer: the effect goes only while the slot still holds it. */
    void DialogFinished (CommonDialog* dialog, int result) override;

private:
    int ChainLength() const;

    int slotIndex = -1;
    VUMeter inputMeter, outputMeter;
    juce::Rectangle<int> textArea;
    ClickAndHoldWatcher holdWatcher { this, this };
    juce::Component::SafePointer<CommonDialog> deleteDialog;
    bool held = false;
};
