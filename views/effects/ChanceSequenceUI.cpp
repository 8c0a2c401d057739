/*
 * Shows a step sequence as bars and writes mouse edits straight into it. The view holds no step
 * values: paint reads them from the sequence, and the timer repaints so that the fired step and
 * changes made elsewhere show up. It does not own the sequence, which has to stay alive until
 * SetSequence replaces it or the view is gone.
 */
#include "views/effects/ChanceSequenceUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

ChanceSequenceUI::ChanceSequenceUI (ChanceSequence& sequenceToShow) : sequence (&sequenceToShow)
{
    setOpaque (true);
    startTimer (repaintMs);
}

void ChanceSequenceUI::SetSequence (ChanceSequence& sequenceToShow)
{
    sequence = &sequenceToShow;
    repaint();
}

void ChanceSequenceUI::paint (juce::Graphics& g)
{
    DrawGraphBackground (g, *this);
    const int n = sequence->GetNumSteps();
    if (n <= 0)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float corner = (float) EffectEditorSkin::Metrics().cornerSize;
    const bool pitch = sequence->GetMode();
    const int fired = sequence->GetLastIndex();
    const auto first = findColour (CustomLookAndFeel::blueColourId), second = findColour (CustomLookAndFeel::orangeColourId);
    for (int j = 0; j < n; ++j)
    {
        const float x = (float) j * w / (float) n + 1.0f;
        const float v = sequence->GetValueAt ((float) j / (float) n);
        const float y0 = (1.0f - v) * (h - 2.0f);
        float top = y0, bottom = h - 1.0f;
        if (pitch)
        {
            // The bar runs between the value and the middle line. With h = 102, a value of 0.75
            // fills 25 to 51 and a value of 0.25 fills 51 to 75.
            top = juce::jmin (y0, h / 2.0f);
            bottom = juce::jmax (y0, h / 2.0f);
        }
        g.setColour (j == fired ? second : first);
        // One pixel less than the step's share of the width, which leaves a gap between
        // neighbouring bars.
        g.fillRoundedRectangle (x, top, w / (float) n - 1.0f, bottom - top, corner);
    }
}

void ChanceSequenceUI::SetFromMouse (const juce::MouseEvent& event)
{
    const float x = event.position.x, w = (float) getWidth();
    // Pointer positions beyond the left or right edge are ignored, while height is clamped below,
    // so dragging above the top still sets the step to 1.
    if (x < 0.0f || x > w || w <= 0.0f || getHeight() <= 0)
        return;
    const int n = sequence->GetNumSteps();
    // The 0.99 limit keeps the right edge inside the sequence: with 16 steps, x = w gives 15.84
    // and so index 15, not 16.
    const int index = (int) (juce::jlimit (0.0f, 0.99f, x / w) * (float) n);
    sequence->SetStep (index, juce::jlimit (0.0f, 1.0f, 1.0f - event.position.y / (float) getHeight()));
    repaint();
}

void ChanceSequenceUI::mouseDown (const juce::MouseEvent& event) { SetFromMouse (event); }

void ChanceSequenceUI::mouseDrag (const juce::MouseEvent& event) { SetFromMouse (event); }

void ChanceSequenceUI::mouseDoubleClick (const juce::MouseEvent& event)
{
    const float x = event.position.x, w = (float) getWidth();
    if (x < 0.0f || x > w || w <= 0.0f)
        return;
    sequence->ClearValueAt (x / w);
    repaint();
}
