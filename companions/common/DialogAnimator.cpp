/*
 * Waits for two of its four animators to finish, takes the windows concerned off the desktop and
 * then tells its own listeners.
 */
#include "companions/common/DialogAnimator.h"

#include "companions/common/SkinSettings.h"

namespace Companions
{
DialogAnimator::DialogAnimator (juce::Component* ownerComponent) : owner (ownerComponent)
{
    for (auto& a : animators)
        a.addChangeListener (this);
}

DialogAnimator::~DialogAnimator()
{
    for (auto& a : animators)
        a.removeChangeListener (this);
}

void DialogAnimator::paint (juce::Graphics& g)
{
    const auto& skin = GetSkinSettings();
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (skin.dialogBackground);
    g.fillRoundedRectangle (area, skin.cornerSize);
    g.setColour (juce::Colour (SkinSettings::animatorOutline));
    g.drawRoundedRectangle (area, skin.cornerSize, 1.5f);
}

void DialogAnimator::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // An animator also broadcasts when movement starts, so isAnimating tells the end from the
    // start. Animator 2 takes only this component off the desktop; animator 1 hides the owner as
    // well.
    if (source == &animators[2] && ! animators[2].isAnimating())
    {
        removeFromDesktop();
        sendChangeMessage();
    }
    else if (source == &animators[1] && ! animators[1].isAnimating())
    {
        removeFromDesktop();
        setVisible (false);
        // The owner may be null; otherwise it is a plain pointer and must outlive the animation.
        if (owner != nullptr)
        {
            owner->removeFromDesktop();
            owner->setVisible (false);
        }
        sendChangeMessage();
    }
}
} // namespace Companions
