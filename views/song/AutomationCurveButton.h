#pragma once

#include "ui/ButtonControl.h"

#include <juce_events/juce_events.h>

class SignalChainData;

/** The image button through which the user enters and leaves automation editing of one owner
    (a track's rack, the selected pattern or the selected drum sound). With no curve selected a
    click opens the target menu; with one selected a click leaves editing. It keeps no model
    data: the selected curve and whether the editor shows are server state. Message thread. */
class AutomationCurveButton : public ButtonControl, public juce::MessageListener
{
public:
    enum MenuItems
    {
        gainItem = 1869, panItem, lowCutItem, highCutItem, muteItem, soloItem,
        pitchWheelItem, modWheelItem, expressionItem, sustainItem, aftertouchItem,
        printTrackToPatternItem = 1880, printPatternToTrackItem = 1881,
        returnItem = 1885, noteVelocityItem = 1886, notePanItem = 1887,
        editCurveBase = 60000, removeCurveBase = 61000, printRackCurveBase = 63000, printPatternCurveBase = 64000,
        processorBase = 100000, processorEnd = 200000
    };
    /** The custom message that opens the menu once the press has finished. */
    static constexpr int showMenuMessage = 12;
    /** At most this many parameters of one slot are offered. */
    static constexpr int maximumParameters = 987;

    explicit AutomationCurveButton (int curveType);

    /** The track (or other owner) the button belongs to; -1 follows the selected one. */
    void SetOwnerIndex (int index) noexcept { ownerIndex = index; }
    void SetTrack (int trackIndex) noexcept { SetOwnerIndex (trackIndex); }
    int GetOwnerIndex() const noexcept { return ownerIndex; }
    void SetDataType (int curveType) override;
    void UpdateGui (const ServerNotification& n) { ServerValueChanged (n); }

    /** The target menu as it would open now. */
    juce::PopupMenu BuildMenu();
    /** Performs an item of the menu (0 when dismissed) and restores the selection. */
    void modalStateFinished (int result) override;
    void ServerValueChanged (const ServerNotification& n) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void handleMessage (const juce::Message& message) override;

    /** Rows of a parameter page: what fits in a window of the given height. */
    static int GetParameterPageSize (int windowHeight);

private:
    void AddProcessorItems (juce::PopupMenu& menu, SignalChainData& chain, int pageSize);
    void PerformItem (int result);
    bool IsNoteEditorShown() const;

    int curveType = 0, ownerKind = 0, pointType = 0;
    int ownerIndex = -1;
    bool showNoteEditors = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationCurveButton)
};
