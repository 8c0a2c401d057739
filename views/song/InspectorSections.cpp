/*
 * Configures the fold arrow and paints the backgrounds of inspector sections. The three functions
 * are independent of each other and keep no state: each reads its sizes from the drawing metrics
 * when called, so the next paint follows a changed scheme.
 */
#include "views/song/InspectorSections.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/UiScheme.h"

void SetUpCollapseButton (ButtonControl& button, int function, juce::Button::Listener* listener)
{
    const auto& m = GetDrawingMetrics();
    MakeButtonTransparent (button);
    button.SetToggleImages (GetSchemeImage ("up_arrow_icon.svg"), GetSchemeImage ("down_arrow_icon.svg"),
                            m.borderUnit + m.innerMargin);
    // Setting the state without notification, and before the listener is added, keeps this initial
    // value from looking like a user's click.
    button.setToggleState (true, juce::dontSendNotification);
    button.SetTarget (DT_TRACK, function, -1);
    button.SetSendsServerValue (false);
    button.addListener (listener);
}

void DrawSectionHeader (juce::Graphics& g, int width, bool collapsed, juce::Colour fill)
{
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit;
    const float c = m.cornerSize;
    auto header = MakePanelStyle (b, b, width - 2 * b, m.controlHeight - 2 * b, fill, fill);
    // The lower corners stay square while the section is open, so the header runs straight into
    // the content below it.
    header.cornerRadii = MakeCornerRadii (c, c, collapsed ? c : 0.0f, collapsed ? c : 0.0f);
    DrawPanel (g, header);
}

void DrawSectionBody (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill)
{
    const auto& m = GetDrawingMetrics();
    const float c = m.cornerSize;
    const auto r = bounds.reduced (m.borderUnit);
    auto body = MakePanelStyle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), fill, fill);
    body.cornerRadii = MakeCornerRadii (c, c, c, c);
    DrawPanel (g, body);
}
