/*
 * Combines six parameter controls with a graph of the transfer curve, the current operating point
 * and the gain reduction. The graph repaints from a timer and polls the processor's levels while
 * painting; dragging on it sets threshold and ratio. Two of the controls also show levels, read
 * through callbacks into the processor, which therefore has to outlive the editor. The layout
 * derives the editor's final size from its contents.
 */
#include "views/effects/CompressorUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// Entry i is the parameter behind controls[i], so the order here must follow the control
// enumerators.
constexpr int parameterOf[CompressorUI::numControls] = { CompressorAP::thresholdIndex, CompressorAP::ratioIndex, CompressorAP::attackIndex,
                                                         CompressorAP::releaseIndex, CompressorAP::lowCutIndex, CompressorAP::gainIndex };
// The graph's axes span 40 dB.
constexpr double graphRangeDb = 40.0;
} // namespace

CompressorUI::Graph::Graph (CompressorAP& processor) : compressor (processor) { startTimer (repaintMs); }

CompressorUI::Graph::~Graph() { stopTimer(); }

juce::Point<int> CompressorUI::Graph::GetOperatingPoint() const
{
    const double in = 0.5 * (compressor.GetInputLevel (0) + compressor.GetInputLevel (1));
    // Converts the gain from decibels to a factor, 6 dB giving about 2. Dividing the output level
    // by it takes the make-up gain out of the plotted point.
    const double makeUp = std::pow (10.0, compressor.GetManagedParameter (CompressorAP::gainIndex)->GetValueAsDouble() * 0.05);
    const double out = 0.5 * (compressor.GetOutputLevel (0) + compressor.GetOutputLevel (1)) / makeUp;
    const double w = getWidth(), h = getHeight();
    // Maps -40..0 dB to the graph's width and, upside down, to its height: -20 dB in is halfway
    // across, and 0 dB out is the top edge.
    return { (int) (w * (LevelIndicator::LevelToDecibels (in) + graphRangeDb) / graphRangeDb),
             (int) ((1.0 - (LevelIndicator::LevelToDecibels (out) + graphRangeDb) / graphRangeDb) * h) };
}

void CompressorUI::Graph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float c = EffectEditorSkin::Metrics().cornerSize;
    DrawGraphBackground (g, *this);

    auto curve = compressor.GetTransferCurve();
    // Scales the curve from a 1000 by 1000 space into the graph, inset by the corner size on each
    // side.
    curve.applyTransform (juce::AffineTransform::scale (((float) w - 2.0f * c) / 1000.0f, ((float) h - 2.0f * c) / 1000.0f).translated (c, c));
    g.setColour (findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (curve, juce::PathStrokeType (1.4f));

    const auto point = GetOperatingPoint();
    const auto gold = EffectEditorSkin::OperatingPoint();
    g.setColour (gold);
    g.fillEllipse ((float) point.x - 3.5f, (float) point.y - 3.5f, 7.0f, 7.0f);

    // 1 at no reduction and 0 at 40 dB. A gain of -10 dB gives 0.75, so the bar hangs down a
    // quarter of its full length and its brightness factor is 0.9.
    const double q = (LevelIndicator::LevelToDecibels ((double) (float) compressor.GetGainReduction()) + graphRangeDb) / graphRangeDb;
    g.setColour (gold.withBrightness ((float) (0.6 + 0.4 * q)).withAlpha (0.5f));
    g.drawLine ((float) w - 24.0f, 5.0f, (float) w - 24.0f, (float) (5.0 + (h - 10) * (1.0 - q)), 10.0f);

    g.setColour (EffectEditorSkin::Colours().outline);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 5.0f, 0.7f);
    g.setFont (10.0f);
    // Labels sit at dB * h / 40, so 12 is at y = 60 when h is 200. The top one is moved down by 2,
    // and 40 is drawn separately above the bottom edge, where it still fits.
    const struct { const char* text; int y; } marks[] = { { "0", 2 }, { "6", 6 * h / 40 }, { "12", 12 * h / 40 }, { "20", 20 * h / 40 }, { "30", 30 * h / 40 } };
    for (auto mark : marks)
        g.drawText (mark.text, w - 14, mark.y, 10, 10, juce::Justification::centredLeft);
    g.drawText ("40", w - 14, h - 15, 15, 10, juce::Justification::centredLeft);
}

void CompressorUI::Graph::mouseDrag (const juce::MouseEvent& event)
{
    // Height sets the threshold, highest at the top, and horizontal position sets the ratio,
    // highest at the right. Clamping keeps a drag outside the graph at the end values, and jmax
    // avoids dividing by zero.
    compressor.GetManagedParameter (CompressorAP::thresholdIndex)
        ->SetNormalisedValueWithNotification (juce::jlimit (0.0, 1.0, 1.0 - (double) event.y / juce::jmax (1, getHeight())), ParameterValueObject::notifyAll);
    compressor.GetManagedParameter (CompressorAP::ratioIndex)
        ->SetNormalisedValueWithNotification (juce::jlimit (0.0, 1.0, (double) event.x / juce::jmax (1, getWidth())), ParameterValueObject::notifyAll);
}

CompressorUI::CompressorUI (CompressorAP& processor) : juce::AudioProcessorEditor (processor)
{
    setName (processor.getName());
    for (int i = 0; i < numControls; ++i)
    {
        auto* parameter = processor.GetManagedParameter (parameterOf[i]);
        std::unique_ptr<CustomKnob> control;
        // These two controls double as meters, the threshold one for the input channels and the
        // gain one for the output channels.
        if (i == threshold || i == gain)
        {
            auto indicator = std::make_unique<LevelIndicator> (parameter->GetName(), parameter);
            if (i == threshold)
                indicator->SetLevelReaders ([&processor] { return processor.GetInputLevel (0); }, [&processor] { return processor.GetInputLevel (1); });
            else
                indicator->SetLevelReaders ([&processor] { return processor.GetOutputLevel (0); }, [&processor] { return processor.GetOutputLevel (1); });
            control = std::move (indicator);
        }
        else
        {
            control = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
            control->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        }
        addAndMakeVisible (*control);
        controls[(size_t) i] = std::move (control);
    }
    graph = std::make_unique<Graph> (processor);
    graph->setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::Colours().deepBackground);
    addAndMakeVisible (*graph);
    const float s = EffectEditorSkin::InitialScale();
    setSize ((int) (600 * s), (int) (250 * s));
}

CompressorUI::~CompressorUI()
{
    // The graph goes first, which stops its timer before the controls are taken down.
    graph.reset();
    for (auto c = controls.rbegin(); c != controls.rend(); ++c)
        c->reset();
}

void CompressorUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::compressor));
    PaintEffectEditorBackground (g, *this);
}

void CompressorUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, k = metrics.knobSize, h = (int) (4.5 * metrics.controlHeight);
    // Leaves half a knob between the rows: with k = 60 and m = 10 the upper row ends at 70 and the
    // lower one starts at 100.
    const int lower = (int) (1.5 * k + m);
    controls[threshold]->setBounds (m, m, k, h);
    controls[ratio]->setBounds (k + 2 * m, m, k, k);
    controls[lowCut]->setBounds (2 * k + 3 * m, m, k, k);
    controls[attack]->setBounds (k + 2 * m, lower, k, k);
    controls[release]->setBounds (2 * k + 3 * m, lower, k, k);
    // The graph is a third of the editor's width, and the editor ends after the graph: the
    // width settles where the two agree (375 from 600 at scale 1). Found here at once, so the
    // result does not depend on how the framework nests the resizes.
    const int fixedWidth = controls[release]->getRight() + m + m + k + m;
    int width = getWidth();
    // With a fixed width of 250, 600 goes to 450, 400, 383, 377 and 375, where it stays. The
    // difference shrinks to about a third per step, so the limit of 64 is ample.
    for (int step = 0; step < 64 && fixedWidth + width / 3 != width; ++step)
        width = fixedWidth + width / 3;
    graph->setBounds (controls[release]->getRight() + m, m, width / 3, h);
    controls[gain]->setBounds (graph->getRight() + m, m, k, h);
    for (auto& control : controls)
        control->UpdateNameLabel();
    // This equals the settled width, so the resize it causes finds the loop already satisfied and
    // changes nothing more.
    setSize (controls[gain]->getRight() + m, controls[gain]->getBottom() + m);
}
