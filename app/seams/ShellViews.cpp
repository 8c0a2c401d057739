#include "app/seams/ShellViews.h"

#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

#include <atomic>

juce::Colour GetShellColour (int index)
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetColour (index);
    return juce::Colours::black;
}

NamedDialogStandIn::NamedDialogStandIn (const juce::String& className, const juce::String& title)
    : OkCancelDialog (className, title)
{
    setName (className);
}
