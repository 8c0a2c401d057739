#include "home/editors/EditorRowItem.h"

#include "home/editors/EditorHelpers.h"

EditorRowItem::EditorRowItem()
{
    setOpaque (true);
    setBufferedToImage (true);
}

void EditorRowItem::paint (juce::Graphics& g)
{
    PaintRowPanel (g, getLocalBounds(), hover);
}

void EditorRowItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    if (! WasDragged())
        Clicked (event.getEventRelativeTo (this).getPosition());
}

void EditorRowItem::mouseEnter (const juce::MouseEvent& event)
{
    if (event.source.isMouse())
    {
        hover = true;
        repaint();
    }
}

void EditorRowItem::mouseExit (const juce::MouseEvent&)
{
    if (std::exchange (hover, false))
        repaint();
}
