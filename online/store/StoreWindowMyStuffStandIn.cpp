/*
 * Records what it is told and draws only a title: rebuilds are counted and messages are kept as
 * text, and both can be read back through the getters.
 */
#include "online/store/StoreWindowMyStuffStandIn.h"

#include "online/store/StoreLook.h"
#include "online/store/StoreTabList.h"

StoreWindowMyStuffStandIn::StoreWindowMyStuffStandIn()
{
    setName ("StoreMyStuffPage");
    setWantsKeyboardFocus (true);
}

void StoreWindowMyStuffStandIn::Rebuild()
{
    ++rebuilds;
    repaint();
}

void StoreWindowMyStuffStandIn::PackageMessage (int messageId, int packageId, const juce::String& text)
{
    // Message 5 for package 42 with the text "60" is kept as "5 42 60", and without a text as "5
    // 42". The list only grows, and paint does not draw it.
    messages.add (juce::String (messageId) + " " + juce::String (packageId) + (text.isEmpty() ? "" : " " + text));
}

void StoreWindowMyStuffStandIn::paint (juce::Graphics& g)
{
    g.fillAll (StoreLook::Background());
    g.setColour (StoreLook::Title());
    g.setFont (StoreLook::MakeFont (StoreLook::LargeFontHeight(), true));
    g.drawText (StoreTabList::GetStoreTabDescription ("My Stuff"), getLocalBounds().reduced (StoreLook::Margin()).removeFromTop (StoreLook::ButtonHeight() * 2),
                juce::Justification::centredLeft, true);
}
