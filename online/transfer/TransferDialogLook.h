#pragma once

#include "app/SchemeMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The transfer dialogs' shared sizes and label style, from the window scheme. */
class TransferDialogLook
{
public:
    static SchemeMetrics Metrics();
    /** The skin's spacing, its double, the control height. */
    static int Spacing();
    static int DoubleSpacing() { return 2 * Spacing(); }
    static int ControlHeight();
    /** Default font at the label height, bold, in the label text colour. */
    static void StyleLabel (juce::Label& label, juce::Justification justification);
    static juce::Colour TextColour();
    static juce::Colour ErrorColour();
    static juce::Colour PanelColour();
    static juce::Colour ItemColour (bool selected);
};
