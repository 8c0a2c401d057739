/*
 * Builds one bar slider for each parameter of a slot and lays them out in columns. A parameter
 * managed by a built-in plug-in is bound to its slider directly; any other gets an object made
 * here, whose changes reach the processor through AsynchronousValueChanged. Rebuild starts from
 * Clear each time, and UpdateGui repeats it when another state or program is selected.
 */
#include "views/song/PluginParameterView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "plugins/InternalPlugin.h"
#include "server/DataTypes.h"

PluginParameterView::PluginParameterView() = default;

PluginParameterView::~PluginParameterView()
{
    Clear();
}

// The sliders go first because they were built on the parameter objects, and the listener comes
// off before those objects are released. processor is left alone, so UpdateGui can hand Rebuild
// the slot already held.
void PluginParameterView::Clear()
{
    removeAllChildren();
    sliders.clear();
    for (auto* parameter : ownParameters)
        parameter->RemoveAsynchronousListener (this);
    ownParameters.clear();
}

void PluginParameterView::Rebuild (StreamProcessorData* slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Clear();
    processor = slot;
    if (processor == nullptr || processor->GetPlugin() == nullptr)
        return;
    auto* builtIn = processor->GetInternalPlugin();
    const int n = processor->GetNumParameters();
    for (int i = 0; i < n; ++i)
    {
        const auto name = processor->GetParameterName (i);
        ParameterValueObject* parameter = nullptr;
        if (builtIn != nullptr && i < builtIn->GetNumManagedParameters())
            parameter = builtIn->GetManagedParameter (i);
        else
        {
            ParameterValueObject::Ptr own = new ParameterValueObject (name);
            own->SetIndex (i);
            // The value is set before the listener is added and without notification, so building
            // the list writes nothing back to the plug-in.
            own->SetNormalisedValueWithNotification (processor->GetParameterValue (i), ParameterValueObject::notifyNobody);
            own->AddAsynchronousListener (this);
            ownParameters.add (own);
            parameter = own.get();
        }
        auto slider = std::make_unique<BarSlider> (name, parameter);
        slider->SetOwnerComponent (this);
        slider->SetMidiLearn (true, true);
        slider->SetTarget (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, i);
        slider->addMouseListener (this, false);
        addAndMakeVisible (*slider);
        sliders.push_back (std::move (slider));
    }
    resized();
}

void PluginParameterView::AsynchronousValueChanged (ParameterValueObject* parameter)
{
    // The callback is asynchronous, so the object may belong to a list that Rebuild has since
    // replaced.
    if (processor == nullptr || ! ownParameters.contains (parameter))
        return;
    const int index = parameter->GetIndex();
    if (std::abs (parameter->GetNormalisedValue() - processor->GetParameterValue (index)) < 1.0e-6)
        return;
    processor->SetParameterValue (index, (float) parameter->GetNormalisedValue());
    // The plug-in may keep a different value from the one sent, so it is read back, again without
    // notification to avoid another round.
    parameter->SetNormalisedValueWithNotification (processor->GetParameterValue (index), ParameterValueObject::notifyNobody);
}

void PluginParameterView::UpdateGui (const ServerNotification& n)
{
    if ((n.target == DT_STREAM_PROCESSOR && n.function == DF_STATE_SELECT) || (n.target == DT_PLUGIN_PROGRAM && n.function == DF_SELECT))
        Rebuild (processor.get());
}

void PluginParameterView::resized()
{
    if (sliders.empty())
        return;
    const auto& m = GetDrawingMetrics();
    const int margin = m.marginSize;
    // With margin 10 and wideControlWidth 120, a width of 1000 gives 1000 / 250 = 4 columns; below
    // 500 it stays at two.
    const int columns = juce::jmax (2, getWidth() / (margin + 2 * m.wideControlWidth));
    const int pitch = getWidth() / columns;
    const int rowHeight = m.labelHeight + m.controlHeight;
    const int n = (int) sliders.size();
    // Rounds up: 10 sliders in 4 columns make 13 / 4 = 3 rows.
    const int rows = (n + columns - 1) / columns;
    const int needed = margin + rows * (rowHeight + margin);
    if (getHeight() < needed)
    {
        setSize (getWidth(), needed);   // runs this layout again at the new height
        return;
    }
    int x = 0, y = margin;
    for (int i = 0; i < n; ++i)
    {
        sliders[(size_t) i]->setBounds (x, y, pitch - margin, rowHeight);
        x += pitch;
        if ((i + 1) % columns == 0)
        {
            x = 0;
            y += rowHeight + margin;
        }
    }
    setVisible (true);
}

void PluginParameterView::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().deepBackground);
}

void PluginParameterView::mouseDown (const juce::MouseEvent& event)
{
    // Rebuild adds this view as a mouse listener to every slider, so their presses arrive here as
    // well; only one on the bare background drags the list.
    if (event.eventComponent == this)
        dragger.startDraggingComponent (this, event);
}

void PluginParameterView::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent == this)
        dragger.dragComponent (this, event, nullptr);
}
