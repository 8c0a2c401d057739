#pragma once

#include "model/StreamProcessorData.h"
#include "plugins/ParameterValueObject.h"
#include "server/ServerNotification.h"
#include "ui/BarSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A processor slot's parameters as bar sliders in columns, for plug-ins shown without their
    editor. A hosted plug-in's values go through parameter objects the list makes itself. Message
    thread. */
class PluginParameterView : public juce::Component,
                            private ParameterValueObject::AsynchronousListener
{
public:
    PluginParameterView();
    ~PluginParameterView() override;

    void Rebuild (StreamProcessorData* slot);
    void UpdateGui (const ServerNotification& notification);

    int GetSliderCount() const noexcept { return (int) sliders.size(); }
    BarSlider& GetSlider (int index) const { return *sliders[(size_t) index]; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    void Clear();

    StreamProcessorData::Ptr processor;
    std::vector<std::unique_ptr<BarSlider>> sliders;
    juce::ReferenceCountedArray<ParameterValueObject> ownParameters;
    juce::ComponentDragger dragger;
};
