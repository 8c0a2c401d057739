#pragma once

#include <juce_core/juce_core.h>

/** What a drum sample layer offers the render thread: whether its settings changed since its
    last render, and the render itself. */
class DrumSamplerSoundListener
{
public:
    virtual ~DrumSamplerSoundListener() = default;

    /** Renders the layer (under its own lock). With swap the result is played at once; otherwise
        the audio thread swaps it in at a block boundary. A render stopped because the thread was
        asked to exit leaves the layer marked for rendering. */
    virtual void Render (bool swap, juce::Thread* thread) = 0;

    virtual bool NeedsRender() const = 0;
};
