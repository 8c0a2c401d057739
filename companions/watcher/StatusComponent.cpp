/*
 * Draws the status panel and watches the age of the shared heartbeat. The setters mostly just
 * store values; a 50 ms timer calls Tick, which steps the pulse and repaints, and paint asks
 * GetLayout for positions that fit the size, scale and texts of that moment. The scale is one
 * value for the whole process: changing it does not resize a panel, so the caller must do that
 * too.
 */
#include "companions/watcher/StatusComponent.h"

namespace Companions
{
namespace
{
double currentScale = 1.0;

// Each length is rounded by itself: at a scale of 1.25, 25 becomes 31 and 11 becomes 14.
int scaled (double value) { return juce::roundToInt (value * GetWatcherScale()); }
} // namespace

double GetWatcherScale() { return currentScale; }
void SetWatcherScale (double scale) { currentScale = scale; }

StatusComponent::StatusComponent (Clock c, std::function<void()> lost)
    : clock (c ? std::move (c) : Clock ([] { return juce::Time::getApproximateMillisecondCounter(); })),
      onHeartbeatLost (lost ? std::move (lost) : std::function<void()> ([] { juce::JUCEApplicationBase::quit(); }))
{
    // Starting from the clock's value keeps the first tick from measuring a gap from 0, which
    // could pass for a long standstill.
    lastTick = clock();
    setOpaque (false);
    setSize (scaled (390), scaled (200));
    startTimer (50);
}

StatusComponent::~StatusComponent()
{
    stopTimer();
}

void StatusComponent::SetHeading (const juce::String& text)
{
    phase = 0.0f;
    brightness = 1.0f;
    heading = juce::translate (text);
    message.clear();
    stepText.clear();
    count = 0;
    setVisible (true);
}

juce::String StatusComponent::GetCounterText() const
{
    return juce::translate ("Plugin Count") + " " + juce::String (count);
}

StatusComponent::Layout StatusComponent::GetLayout() const
{
    const double s = GetWatcherScale();
    const int w = getWidth();
    const int m = scaled (20);

    Layout l;
    l.line1Height = (float) (20.0 * s);
    l.line2Height = (float) (14.0 * s);
    l.smallHeight = (float) (11.0 * s);
    l.line1 = { m, scaled (30), w - 2 * m, scaled (20) };
    int y = scaled (30) + scaled (25);
    l.line2 = { m, y, w - 2 * m, scaled (20) };
    y += scaled (20);

    // At scale 1.0 the second line starts at 55 and y is now 75. With step text the detail sits at
    // 75, the counter at 89 and the spinner at 109; with a detail alone the spinner is also at
    // 109, and with neither it moves up to 95.
    int spinnerTop = y + scaled (20);
    if (stepText.isNotEmpty())
    {
        // Space for the detail is kept even when it is empty, so the counter does not jump as
        // details come and go.
        l.showDetail = l.detailBold = l.showCounter = true;
        l.detail = { m, y, w - 2 * m, scaled (14) };
        l.counter = { m, y + scaled (14), w - 2 * m, scaled (14) };
        spinnerTop = y + scaled (14) + scaled (20);
    }
    else if (detail.isNotEmpty())
    {
        l.showDetail = true;
        l.detail = { m, y, w - 2 * m, scaled (14) };
        spinnerTop = y + scaled (14) + scaled (20);
    }

    const int d = scaled (25);
    l.spinner = { w / 2 - d / 2, spinnerTop, d, d };
    return l;
}

void StatusComponent::paint (juce::Graphics& g)
{
    PaintPanel (g, getLocalBounds(), brightness);

    const auto l = GetLayout();
    g.setColour (GetPanelTextColour());
    DrawPanelLine (g, GetLine1(), l.line1, l.line1Height, true);
    DrawPanelLine (g, stepText, l.line2, l.line2Height, true);
    if (l.showDetail)
        DrawPanelLine (g, detail, l.detail, l.smallHeight, l.detailBold);
    if (l.showCounter)
        DrawPanelLine (g, GetCounterText(), l.counter, l.smallHeight, true);

    PaintSpinner (g, l.spinner, angle);
}

void StatusComponent::Tick()
{
    StepPulse (phase, brightness, angle);
    repaint();

    const auto now = clock();
    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 10 is 16 ms. The signed
    // cast makes a stamp slightly newer than now a negative age, not a huge one. After a
    // standstill the renewed stamp gives the main program another full minute; otherwise an age of
    // exactly 60000 still passes and 60001 does not.
    if ((juce::int32) (now - lastTick) >= 60000)
    {
        // Our own timer stood still (the machine slept): the main program's stamp is as old.
        if (record != nullptr)
            record->StoreHeartbeat (now);
    }
    else if (record != nullptr && (juce::int32) (now - record->LoadHeartbeat()) > 60000)
    {
        // The timer stops first, so the loss is reported once even if the callback does not end
        // the program at once.
        stopTimer();
        onHeartbeatLost();
        return;
    }
    lastTick = now;
}

void StatusComponent::mouseDown (const juce::MouseEvent& e)
{
    DragPanel (dragger, *this, e, true);
}

void StatusComponent::mouseDrag (const juce::MouseEvent& e)
{
    DragPanel (dragger, *this, e, false);
}
} // namespace Companions
