#include "app/seams/ShellViews.h"

#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

#include <atomic>

namespace
{

void PaintPage (juce::Graphics& g, juce::Component& page, int colour, const juce::String& text)
{
    g.fillAll (GetShellColour (colour));
    g.setColour (GetShellColour (1));
    g.setFont (GetSchemeFont (4));
    g.drawText (text, page.getLocalBounds(), juce::Justification::centred);
}
}

juce::Colour GetShellColour (int index)
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetColour (index);
    return juce::Colours::black;
}

void TinderBoltStore::ShowTab (const juce::String& tab, const juce::String&)
{
    currentTab = tab;
    repaint();
}

void TinderBoltStore::paint (juce::Graphics& g)
{
    PaintPage (g, *this, 36, "Store " + currentTab);
}


NamedDialogStandIn::NamedDialogStandIn (const juce::String& className, const juce::String& title)
    : OkCancelDialog (className, title)
{
    setName (className);
}
