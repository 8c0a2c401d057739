#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Companions
{
/** A dialog body in the skin's colours with four animators for showing and hiding it and its
    owner; it tells its listeners when an animation has ended. Message thread only. */
class DialogAnimator : public juce::Component, public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    explicit DialogAnimator (juce::Component* owner);
    ~DialogAnimator() override;

    void paint (juce::Graphics&) override;

    juce::ComponentAnimator& GetAnimator (int index) { return animators[(size_t) index]; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::Component* owner;
    std::array<juce::ComponentAnimator, 4> animators;
};
} // namespace Companions
