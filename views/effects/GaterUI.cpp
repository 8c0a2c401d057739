/*
 * Draws and edits the gater's step patterns. The grid keeps no copy of them: painting and presses
 * both go to the processor and turn a step into a pattern slot by the same rule. The editor around
 * it changes the step count and Stereo, then reads both back, so the buttons show what the
 * processor holds. Hit testing and painting work out the row heights separately, so a change to
 * one needs the other changed too.
 */
#include "views/effects/GaterUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
constexpr int columns = 8;

juce::Colour GraphColour() { return EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::gater); }
} // namespace

GaterGraph::GaterGraph (GaterProcessor& processor) : gater (processor)
{
    setOpaque (true);
    const auto metrics = EffectEditorSkin::Metrics();
    // Building the width from whole cells makes it a multiple of the column count, so paint's
    // integer division leaves no strip over.
    const int cell = juce::jmin (metrics.wideControlWidth / 2, metrics.controlWidth);
    setSize (columns * cell, 4 * metrics.controlHeight);
}

bool GaterGraph::ShowsBoth() const noexcept { return gater.IsStereo() && gater.GetNumOfSteps() <= 16; }

int GaterGraph::SlotOf (const ChanceSequence& pattern, int step) const noexcept
{
    // Scales the step to the pattern's own length: with 16 steps and a 32-slot pattern, step 5
    // gives 0.3125 and slot 10. The 0.99 cap keeps a step at or past the count inside the pattern,
    // and jmax avoids dividing by zero.
    return (int) (pattern.GetNumSteps() * juce::jlimit (0.0f, 0.99f, (float) step / (float) juce::jmax (1, gater.GetNumOfSteps())));
}

int GaterGraph::StepAt (juce::Point<int> at) const noexcept
{
    const int h = getHeight(), n = gater.GetNumOfSteps();
    const int column = juce::jlimit (0, columns - 1, (int) (columns * (float) at.x / (float) juce::jmax (1, getWidth())));
    if (n == 16)
    {
        // The modulo folds the lower, right-pattern half onto the upper one. In stereo with h =
        // 80, r is 20, and y = 70 leaves 30, which is past r, so the second row adds 8.
        const int r = ShowsBoth() ? h / 4 : h / 2;
        return column + (at.y % (2 * r) > r ? columns : 0);
    }
    if (n == 32)
    {
        // Each quarter line above the point adds a row: h = 80 and y = 50 pass 20 and 40, giving
        // column + 16.
        int step = column;
        for (int quarter = 1; quarter <= 3; ++quarter)
            if (at.y > quarter * h / 4)
                step += columns;
        return step;
    }
    return column;
}

bool GaterGraph::RightPatternAt (juce::Point<int> at) const noexcept { return ShowsBoth() && at.y >= getHeight() / 2; }

void GaterGraph::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CustomLookAndFeel::buttonColourId, false));
    const int n = gater.GetNumOfSteps(), border = EffectEditorSkin::Metrics().borderUnit;
    const int w = getWidth() / columns;
    int r = getHeight();
    if (n > 8)
        r /= 2;
    if (n > 16)
        r /= 2;
    const bool both = ShowsBoth();
    if (both)
        r /= 2;
    const auto cell = [&] (ChanceSequence& pattern, int step, int y, juce::Colour colour) {
        // A chance below 1 is drawn as off. mouseDown uses the same threshold, so a press on a
        // half-chance step turns it fully on.
        const bool on = pattern.GetStep (SlotOf (pattern, step)) >= 1.0f;
        DrawPanelInRect (g, juce::Rectangle<int> ((step % columns) * w, y, w, r).reduced (border),
                         on ? colour : juce::Colours::transparentBlack, colour);
    };
    for (int d = 0; d < n; ++d)
    {
        const int y = (d / columns) * r;
        if (both)
        {
            cell (gater.GetLeftPattern(), d, y, findColour (CustomLookAndFeel::greenColourId));
            cell (gater.GetRightPattern(), d, y + getHeight() / 2, findColour (CustomLookAndFeel::blueColourId));
        }
        else
        {
            cell (gater.GetLeftPattern(), d, y, findColour (CustomLookAndFeel::blueColourId));
        }
    }
}

void GaterGraph::mouseDown (const juce::MouseEvent& event)
{
    const auto at = event.getPosition();
    auto& pattern = RightPatternAt (at) ? gater.GetRightPattern() : gater.GetLeftPattern();
    const int slot = SlotOf (pattern, StepAt (at));
    pattern.SetStep (slot, pattern.GetStep (slot) < 1.0f ? 1.0f : 0.0f);
    repaint();
}

std::unique_ptr<GaterGraph> CreateGaterGraph (GaterProcessor& processor) { return std::make_unique<GaterGraph> (processor); }

GaterUI::GaterUI (GaterProcessor& processor) : juce::AudioProcessorEditor (processor), gater (processor)
{
    setName ("Gater");
    setTooltip ("Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    graph = CreateGaterGraph (gater);
    graph->setColour (CustomLookAndFeel::buttonColourId, GraphColour());
    addAndMakeVisible (*graph);
    steps = std::make_unique<ButtonControl> ("steps");
    steps->addListener (this);
    addAndMakeVisible (*steps);
    stereo = std::make_unique<ButtonControl> ("stereo");
    stereo->setClickingTogglesState (true);
    stereo->setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::transparentBlack);
    stereo->addListener (this);
    addAndMakeVisible (*stereo);
    gater.addChangeListener (this);
    const float s = EffectEditorSkin::InitialScale();
    // resized uses the graph and both buttons, so they must exist by now. This size is only a
    // start, since resized fits the editor to the grid.
    setSize ((int) (600 * s), (int) (120 * s));
    Update();
}

GaterUI::~GaterUI()
{
    // Unregistering first keeps a change message from reaching Update after the buttons are gone.
    gater.removeChangeListener (this);
    stereo.reset();
    steps.reset();
    graph.reset();
}

void GaterUI::Update()
{
    const bool on = gater.IsStereo();
    // No notification, so a refresh doesn't come back as a click.
    stereo->setToggleState (on, juce::dontSendNotification);
    stereo->setButtonText (on ? "stereo" : "mono");
    steps->setButtonText (juce::String (gater.GetNumOfSteps()));
    graph->repaint();
}

void GaterUI::SetStereo (bool on)
{
    gater.GetManagedParameter (GaterProcessor::stereoIndex)->SetValue (on ? 1.0 : 0.0, ParameterValueObject::notifyAll);
}

void GaterUI::buttonClicked (juce::Button* button)
{
    if (button == steps.get())
    {
        const int next = gater.GetNumOfSteps() == 8 ? 16 : gater.GetNumOfSteps() == 16 ? 32 : 8;
        // 32 steps leave no room for the second pattern.
        if (next == 32 && gater.IsStereo())
            SetStereo (false);
        gater.SetNumOfSteps (next);
    }
    else if (button == stereo.get())
    {
        // The click has already flipped the toggle, so this is the wanted state. Turning stereo on
        // at 32 steps first drops to 16, the most at which both patterns are shown.
        const bool on = stereo->getToggleState();
        if (on && gater.GetNumOfSteps() == 32)
            gater.SetNumOfSteps (16);
        SetStereo (on);
    }
    Update();
}

void GaterUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, GraphColour());
    PaintEffectEditorBackground (g, *this);
}

void GaterUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, bw = metrics.baseUnit, bh = metrics.controlHeight;
    steps->setBounds (m, m, bw, bh);
    stereo->setBounds (m, steps->getBottom(), bw, bh);
    graph->setTopLeftPosition (steps->getRight() + m, m);
    const int w = graph->getRight() + m, h = graph->getBottom() + m;
    // setSize calls resized again; the second pass finds the size right and stops.
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
}
