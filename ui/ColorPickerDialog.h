#pragma once

#include "ui/CommonDialog.h"

class ColorPickerDialog;

/** Four by four swatches of the scheme's object colours; a click on a swatch picks its index. */
class ColorGrid : public juce::Component
{
public:
    static constexpr int columns = 4, rows = 4;

    ColorGrid();

    void SetListener (ColorPickerDialog* newListener) noexcept { listener = newListener; }
    /** The colours shown, by index; the scheme's object colours unless set. */
    void SetColours (const juce::Array<juce::Colour>& newColours);
    int GetSelectedIndex() const noexcept { return selectedIndex; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    ColorPickerDialog* listener = nullptr;
    juce::Array<juce::Colour> colours;
    int selectedIndex = -1;
};

/** Gives a model object one of the object colours: a click sends (data kind, DF_COLOR, index,
    colour) and closes; Escape closes and changes nothing. Message thread. */
class ColorPickerDialog : public CommonDialog
{
public:
    ColorPickerDialog (int dataKind, int index);

    void ColourChosen (int colourIndex);
    void LayoutContent() override;
    ColorGrid& GetGrid() noexcept { return grid; }

private:
    int dataKind, function, index;
    ColorGrid grid;
};
