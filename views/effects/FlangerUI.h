#pragma once

#include "effects/FlangerProcessor.h"
#include "views/effects/LFOUI.h"

#include <memory>

/** The flanger's editor: its embedded LFO's editor and nothing else (Feedback has no control
    here). Message thread. */
class FlangerUI : public juce::AudioProcessorEditor
{
public:
    explicit FlangerUI (FlangerProcessor& processor);
    ~FlangerUI() override;

    LFOUI& GetLfoEditor() noexcept { return *lfoEditor; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<LFOUI> lfoEditor;
};
