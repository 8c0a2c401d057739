/*
 * Runs a small pulsing panel on the message thread. A 50 ms timer calls Tick, which advances the
 * pulse and the spinner and repaints, and paint chooses its lines by whether there is step text.
 * Cancel and a plain Escape meet in finish, which ends the program through onQuit or, without one,
 * the application's own quit.
 */
#include "companions/reporter/ReporterWindow.h"

#include "app/BuildInfo.h"
#include "companions/common/PanelDrawing.h"
#include "companions/common/SystemMemory.h"

#include <cmath>

namespace Companions
{
namespace
{
constexpr int cancelResult = 5, skipResult = 7;
}

ReporterWindow::ReporterWindow (Options o) : options (std::move (o))
{
    setName (juce::String (BuildInfo::applicationName) + " Reporter");
    animator.addChangeListener (this);

    addAndMakeVisible (cancel);
    addChildComponent (skip);
    cancel.addListener (this);
    skip.addListener (this);
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    setOpaque (false);
    if (options.addToDesktop)
    {
        addToDesktop (0); // no title bar, no taskbar entry
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                              ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                              : juce::Rectangle<int> (0, 0, 390, 200);
        // The user area leaves out taskbars and docks, so the panel is centred in the usable
        // space. Without a display the fallback area has the panel's own size, which puts it at 0,
        // 0.
        setBounds (juce::Rectangle<int> (390, 200).withCentre (area.getCentre()));
        setVisible (true);
        toFront (true);
        setAlwaysOnTop (true);
    }
    else
    {
        setSize (390, 200);
        setVisible (true);
    }
    startTimer (50);
}

ReporterWindow::~ReporterWindow()
{
    // No tick or callback may reach the window once its members start to be destroyed.
    stopTimer();
    removeKeyListener (this);
    animator.removeChangeListener (this);
}

void ReporterWindow::resized()
{
    // Skip is placed from Cancel, so Cancel must move first. At 390 by 200 Cancel starts at 299,
    // 139 and Skip at 208, 139.
    cancel.setTopLeftPosition (getWidth() - 91, getHeight() - 61);
    skip.setTopLeftPosition (cancel.getX() - 91, getHeight() - 61);
}

// The available share is rounded before it is taken from 100: a fraction of 0.125 gives 12.5,
// which rounds to the even 12, so the line says 88%.
juce::String ReporterWindow::GetMemoryLine() const
{
    // Rounding half to even, as the default floating-point rounding does.
    const auto used = 100 - (int) std::nearbyint (100.0 * (double) GetAvailableMemoryFraction (options.meminfo));
    return " Memory Used " + juce::String (used) + "%";
}

void ReporterWindow::paint (juce::Graphics& g)
{
    const int w = getWidth();
    PaintPanel (g, getLocalBounds(), brightness);

    g.setColour (GetPanelTextColour());
    DrawPanelLine (g, heading + " " + message, { 0, 30, w, 20 }, 20.0f, true);
    DrawPanelLine (g, stepText, { 0, 55, w, 20 }, 14.0f, true);
    // The detail and the count take the place of the memory line while there is step text.
    if (stepText.isNotEmpty())
    {
        DrawPanelLine (g, detail, { 20, 75, w - 40, 14 }, 11.0f, true);
        DrawPanelLine (g, "Plugin Count " + juce::String (count), { 0, 89, w, 14 }, 11.0f, true);
    }
    else
    {
        DrawPanelLine (g, GetMemoryLine(), { 0, 75, w, 14 }, 14.0f, true);
    }

    PaintSpinner (g, { w / 2 - 12, 109, 25, 25 }, angle);
}

void ReporterWindow::Tick()
{
    StepPulse (phase, brightness, angle);
    repaint();
}

void ReporterWindow::mouseDown (const juce::MouseEvent& e)
{
    DragPanel (dragger, *this, e, true);
}

void ReporterWindow::mouseDrag (const juce::MouseEvent& e)
{
    DragPanel (dragger, *this, e, false);
}

void ReporterWindow::buttonClicked (juce::Button* b)
{
    if (b == &cancel)
        finish (cancelResult);
    else if (b == &skip)
        finish (skipResult);
}

bool ReporterWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Escape together with a modifier key is ignored.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! key.getModifiers().isAnyModifierKeyDown())
        finish (cancelResult);
    // False even for Escape, so the key is not consumed and can go on to other handlers.
    return false;
}

void ReporterWindow::finish (int result)
{
    // No peer record exists to take the result; Skip only shows for a peer's step, so only
    // Cancel and Escape reach this, and they end the program.
    if (result != cancelResult)
        return;
    if (options.onQuit)
        options.onQuit();
    else
        juce::JUCEApplicationBase::quit();
}
} // namespace Companions
