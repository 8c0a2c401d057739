/*
 * Draws bar and beat numbers for the viewport of one server data type and turns a click into a new
 * play start marker. ForEachLabel works out texts and positions from the server's range and time
 * signature; paint and GetLabels both go through it, so they agree. The mouse methods share the
 * moved flag, which tells a click from a drag.
 */
#include "views/song/TimeMarkerControl.h"

#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "app/ServerGridHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/CallArguments.h"
#include "views/song/TimelineStyle.h"

TimeMarkerControl::TimeMarkerControl (int kind)
{
    SetOwnerComponent (this);
    // A kind of 0, the default, stands for the song.
    SetTarget (kind != 0 ? kind : (int) DT_SONG, DF_PLAY_START_MARKER, -1);
}

template <typename Visit>
void TimeMarkerControl::ForEachLabel (Visit&& visit) const
{
    const double start = CallServerDirect (dataType, DF_VIEWPORT_START).GetDouble();
    const double end = CallServerDirect (dataType, DF_VIEWPORT_END).GetDouble();
    if (end - start <= 0.0 || getWidth() <= 0)
        return;
    const double P = getWidth() / (end - start);
    const int num = CallServerDirect (dataType, DF_TIME_SIGNATURE_NUMERATOR).GetInt();
    const int den = CallServerDirect (dataType, DF_TIME_SIGNATURE_DENOMINATOR).GetInt();
    const double A = GetBarLengthInBeats (num, den);
    const double g = GetGridSizeForZoom (dataType, -1, 1.0 / P, num);
    // The label step in beats. A 3-beat bar with g = 0.25 gives 0.75, which is raised to 1.
    double B = A * g;
    if (g != 1.0)
        B = juce::jmax (1.0, B);
    if (A <= 0.0 || B <= 0.0)
        return;
    const int q = den / 4;
    const auto style = TimelineStyle::Current();
    juce::String previous;
    // Starts at the step at or before the left edge, so a label partly scrolled out is still
    // drawn.
    for (double c = std::trunc (start / B) * B; c < end; c += B)
    {
        if (c < 0.0)
            continue;
        // The small addend keeps a bar start that rounding left a little low in its own bar. With
        // A = 4 and den = 4, beat 5 gives k = 1 and j = 1, hence "2.2". A denominator below 4
        // makes q = 0, which leaves bar numbers alone.
        const int k = (int) ((c + 0.00001) / A);
        const int j = q > 0 ? (int) PositiveModulo (q * c, q * A) : 0;
        const juce::String text = j == 0 ? juce::String (k + 1) : juce::String (k + 1) + "." + juce::String (j + 1);
        // Without beat numbers, several steps in a bar share one text; the first is kept.
        if (text == previous)
            continue;
        previous = text;
        visit (text, style.spacing + juce::roundToInt (c * P) - juce::roundToInt (start * P));
    }
}

juce::StringArray TimeMarkerControl::GetLabels() const
{
    juce::StringArray labels;
    ForEachLabel ([&] (const juce::String& text, int x) { labels.add (text + "@" + juce::String (x)); });
    return labels;
}

void TimeMarkerControl::paint (juce::Graphics& g)
{
    const auto style = TimelineStyle::Current();
    g.setFont (g.getCurrentFont().withHeight (style.textHeight));
    g.setColour (style.titleText);
    ForEachLabel ([&] (const juce::String& text, int x) {
        g.drawText (text, x, getHeight() - style.spacing - style.labelHeight, style.selectorWidth, style.labelHeight,
                    juce::Justification::centredLeft, false);
    });
}

void TimeMarkerControl::mouseDown (const juce::MouseEvent&)
{
    moved = false;
}

// Once past the threshold the press stays a drag, even if the pointer comes back.
void TimeMarkerControl::mouseDrag (const juce::MouseEvent& e)
{
    if (std::abs (e.getDistanceFromDragStartX()) > TimelineStyle::Current().dragThreshold)
        moved = true;
}

void TimeMarkerControl::mouseUp (const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (moved)
        return;
    const double beat = DragBeatValue (dataType, -1, e.x, getWidth(), false, nullptr, true, true, false);
    CallServer (dataType, DF_PLAY_START_MARKER, {}, CallArguments::Real (beat), {});
}

void TimeMarkerControl::ServerValueChanged (const ServerNotification& n)
{
    if (n.target == DT_AUDIO_FILE_SOUND && n.function == DF_ADD)
    {
        repaint();
        return;
    }
    // The target is not checked here, so these functions repaint the ruler whatever they were sent
    // for.
    switch (n.function)
    {
        case DF_LOAD: case DF_SELECT: case DF_PLAY_START_MARKER: case DF_VIEWPORT_START: case DF_VIEWPORT_END: case DF_LOOP:
        case DF_VIEWPORT_MOVE: case DF_TIME_SIGNATURE_NUMERATOR: case DF_TIME_SIGNATURE_DENOMINATOR: case DF_START_POSITION:
            repaint();
            break;
        default:
            break;
    }
}
