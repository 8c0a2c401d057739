/*
 * Builds one knob per delay parameter, a cut strip per line and two toggles, and keeps the toggles
 * and the processor in step both ways. A user's click goes through buttonClicked to the processor.
 * A change broadcast by the processor sets the toggles with a synchronous notification, which runs
 * through buttonClicked as well, so both routes end in the same code. FollowTempoSync then reads
 * the Rate parameters' current limits into their knobs. The layout follows from the skin's
 * metrics, and resized fits the editor's own size to it.
 */
#include "views/effects/DelayUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// Width in pixels of the boxes for "L" and "R" at the two ends of a Pan slider.
constexpr int panTextWidth = 25;
} // namespace

DelayUI::DelayUI (DelayProcessor& processor) : juce::AudioProcessorEditor (processor), delay (processor)
{
    setName (delay.getName());
    delay.addChangeListener (this);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* parameter = delay.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        // The knobs lie line after line, so the remainder gives the parameter's place within its
        // line; GetKnob computes the same index the other way round.
        const auto which = (DelayProcessor::LineParameter) (i % DelayProcessor::parametersPerLine);
        if (which == DelayProcessor::panOffset)
        {
            knob->setSliderStyle (juce::Slider::LinearHorizontal);
            knob->setDoubleClickReturnValue (true, 0.0);
        }
        else
        {
            knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        }
        const bool shown = which == DelayProcessor::rateOffset || which == DelayProcessor::feedbackOffset || which == DelayProcessor::panOffset;
        // The knobs that are not shown still exist as hidden children, so the index in GetKnob
        // holds for every parameter. The two cuts among them are edited through the line's strip.
        if (shown)
            addAndMakeVisible (*knob);
        else
            addChildComponent (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    for (int l = 0; l < DelayProcessor::numLines; ++l)
    {
        strips[(size_t) l] = std::make_unique<FilterControlStrip> (delay.GetLineParameter (l, DelayProcessor::highCutOffset),
                                                                   delay.GetLineParameter (l, DelayProcessor::lowCutOffset), delay.GetAnalyser (l));
        addAndMakeVisible (*strips[(size_t) l]);
    }

    syncButton = std::make_unique<ButtonControl> ("BPM Sync");
    syncButton->setClickingTogglesState (true);
    syncButton->setTooltip ("Quantization\nQuantize delay time to master bpm");
    // The state is set before the listener is added and without a notification, so opening the
    // editor writes nothing back to the processor.
    syncButton->setToggleState (delay.GetTempoSync(), juce::dontSendNotification);
    syncButton->addListener (this);
    addAndMakeVisible (*syncButton);
    linkButton = std::make_unique<ButtonControl> ("Link");
    linkButton->setClickingTogglesState (true);
    linkButton->setTooltip ("Linking - link delay times");
    linkButton->setToggleState (delay.IsLinking(), juce::dontSendNotification);
    linkButton->addListener (this);
    addAndMakeVisible (*linkButton);
    // The Rate knobs take their units' ranges; the processor keeps its state as it is.
    FollowTempoSync();

    // This has to come last: setSize calls resized, which dereferences the knobs, strips and
    // buttons.
    const float s = EffectEditorSkin::InitialScale();
    setSize ((int) (600 * s), (int) (300 * s));
}

DelayUI::~DelayUI()
{
    // Unregistered first, since changeListenerCallback uses the buttons that are released next.
    delay.removeChangeListener (this);
    linkButton.reset();
    syncButton.reset();
    for (auto& strip : strips)
        strip.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void DelayUI::FollowTempoSync()
{
    // The processor must already hold the new sync state here, because the limits are read from
    // its parameters. The range is set before the value is refreshed, so that the value is shown
    // against the new limits.
    const bool on = delay.GetTempoSync();
    for (int l = 0; l < DelayProcessor::numLines; ++l)
    {
        auto* rate = delay.GetLineParameter (l, DelayProcessor::rateOffset);
        rate->SetSecondaryUnits (on ? "1/" : "");
        GetKnob (l, DelayProcessor::rateOffset).SetRange (rate->GetMinimumAsDouble(), rate->GetMaximumAsDouble(), 0.0);
        GetKnob (l, DelayProcessor::rateOffset).RefreshFromParameter();
    }
}

void DelayUI::buttonClicked (juce::Button* button)
{
    if (button == linkButton.get())
    {
        delay.SetLinking (linkButton->getToggleState());
    }
    else if (button == syncButton.get())
    {
        // When the click comes from changeListenerCallback the processor already has this state,
        // so it is not set again and just the Rate knobs are brought up to date.
        if (syncButton->getToggleState() != delay.GetTempoSync())
            delay.SetTempoSync (syncButton->getToggleState());
        FollowTempoSync();
    }
}

void DelayUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // JUCE notifies only when the toggle state really changes, so a broadcast about something else
    // does not reach buttonClicked.
    syncButton->setToggleState (delay.GetTempoSync(), juce::sendNotificationSync);
    linkButton->setToggleState (delay.IsLinking(), juce::sendNotificationSync);
}

void DelayUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::delay));
    PaintEffectEditorBackground (g, *this);
    // Three panels: the buttons' column and each line's half of the rest.
    const auto metrics = EffectEditorSkin::Metrics();
    const float c = metrics.cornerSize;
    const int column = syncButton->getRight() + metrics.marginSize;
    const int half = (getWidth() - column) / 2;
    // The last panel ends at the full width and so takes the odd pixel: with width 601 and column
    // 100, half is 250 and the panels are 100, 250 and 251 wide.
    const int xs[] = { 0, column, column + half, getWidth() };
    const auto& colours = EffectEditorSkin::Colours();
    for (int p = 0; p < 3; ++p)
    {
        g.setColour (colours.deepBackground.interpolatedWith (colours.spectrum[(size_t) (p + 1)], 0.22f));
        g.fillRoundedRectangle (juce::Rectangle<int> (xs[p], 0, xs[p + 1] - xs[p], getHeight()).toFloat(), c);
    }
}

void DelayUI::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children, as the sliders would otherwise cover the letters. Taking lh off the
    // height centres them on the upper ks pixels that resized gives the slider.
    const int lh = EffectEditorSkin::Metrics().spacingSize;
    g.setColour (EffectEditorSkin::Colours().text);
    for (int l = 0; l < DelayProcessor::numLines; ++l)
    {
        const auto pan = GetKnob (l, DelayProcessor::panOffset).getBounds();
        g.drawText ("L", pan.getX(), pan.getY(), panTextWidth, pan.getHeight() - lh, juce::Justification::centred);
        g.drawText ("R", pan.getRight() - panTextWidth, pan.getY(), panTextWidth, pan.getHeight() - lh, juce::Justification::centred);
    }
}

void DelayUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, k = metrics.effectControlWidth, bw = metrics.baseUnit, bh = metrics.controlHeight;
    const int lh = metrics.spacingSize, ks = metrics.knobSize;
    syncButton->setBounds (m, getHeight() / 3 - bh / 2, bw, bh);
    linkButton->setBounds (m, 2 * getHeight() / 3 - bh / 2, bw, bh);
    // With m = 10, bw = 50 and k = 60 the first line spans 80 to 210 and the second 230 to 360, so
    // the width becomes 370. The panels painted behind them run from 70 to 220 and 220 to 370, a
    // margin of 10 on either side.
    int x = 3 * m + bw, bottom = 0, right = 0;
    for (int l = 0; l < DelayProcessor::numLines; ++l)
    {
        GetKnob (l, DelayProcessor::rateOffset).setBounds (x, m, k, k);
        GetKnob (l, DelayProcessor::feedbackOffset).setBounds (x + k + m, m, k, k);
        auto& strip = *strips[(size_t) l];
        strip.setBounds (x, (int) (1.5 * k + m), 2 * k + m, k);
        auto& pan = GetKnob (l, DelayProcessor::panOffset);
        pan.setBounds (x, strip.getBottom() + m, 2 * k + m, lh + ks);
        right = pan.getRight();
        bottom = pan.getBottom();
        x = right + 2 * m;
    }
    // setSize calls resized again, and that pass centres the buttons on the new height. Since
    // right and bottom depend on the metrics alone, the second pass finds the size matching and
    // the recursion ends.
    if (getWidth() != right + m || getHeight() != bottom + m)
        setSize (right + m, bottom + m);
}
