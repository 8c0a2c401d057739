/*
 * Turns a drag held past an edge of the track area into repeated one-track steps of the song's
 * first visible track. A drag event picks a direction, which takes a first step at once and starts
 * that direction's timer, after stopping the other so that the two never run together. Ticks keep
 * stepping until the drag comes back inside, no mouse button is down or the list reaches its
 * limit. The scroll position lives on the server and is read afresh for each step.
 */
#include "ui/AutoScrollTimer.h"

#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiClock.h"

#include <cmath>

AutoScrollTimer::AutoScrollTimer (juce::Component* c, bool listen)
    : isMouseButtonDown ([] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }),
      component (c)
{
    if (listen && component != nullptr)
        component->addMouseListener (this, false);
}

void AutoScrollTimer::StartScrollUp()
{
    stopTimer (scrollDownTimer);
    StartScrolling (scrollUpTimer);
}

void AutoScrollTimer::StartScrollDown()
{
    stopTimer (scrollUpTimer);
    StartScrolling (scrollDownTimer);
}

void AutoScrollTimer::Stop()
{
    stopTimer (scrollUpTimer);
    stopTimer (scrollDownTimer);
    scrolled = 0.0;
}

void AutoScrollTimer::mouseDown (const juce::MouseEvent&) { scrolled = 0.0; }
void AutoScrollTimer::mouseUp (const juce::MouseEvent&)   { scrolled = 0.0; }

void AutoScrollTimer::mouseDrag (const juce::MouseEvent& e)
{
    if (component == nullptr)
        return;
    const int y = e.getEventRelativeTo (component).y;
    // Inside a viewport the visible top is where the component's negative offset ends.
    if (y <= -component->getY())
        StartScrollUp();
    else if (y >= component->getHeight())
        StartScrollDown();
    else
        Stop();
}

// A call while this direction is already running changes nothing, so a stream of drag events
// neither adds steps nor clears the scrolled count.
void AutoScrollTimer::StartScrolling (int timerId)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (isTimerRunning (timerId))
        return;
    scrolled = 0.0;
    Step (timerId == scrollUpTimer ? -1 : 1);
    startTimer (timerId, SchemeMetrics::autoScrollPeriodMs);
}

void AutoScrollTimer::timerCallback (int timerId)
{
    // mouseUp clears the count but leaves the timers running; the first tick that finds no button
    // down ends them here.
    if (! isMouseButtonDown())
    {
        Stop();
        return;
    }
    // Half a period of slack: the framework's callbacks arrive about a period apart, a little
    // late or early as the message queue allows.
    if (ElapsedSince (lastStep, GetUiMilliseconds()) * 2 < (juce::uint32) SchemeMetrics::autoScrollPeriodMs)
        return;
    if (timerId == scrollUpTimer || timerId == scrollDownTimer)
        Step (timerId == scrollUpTimer ? -1 : 1);
}

void AutoScrollTimer::Step (int direction)
{
    lastStep = GetUiMilliseconds();
    if (component == nullptr)
        return;
    const int rowHeight = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt();
    const int tracks = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    // With 12 tracks, 2 of them sends, and both the master and the sends hidden, 12 - 1 - 2 leaves
    // 9 rows.
    int rows = CallServerDirect (DT_SONG, DF_SHOW_MASTER_TRACK).GetBool() ? tracks : tracks - 1;
    if (! CallServerDirect (DT_SONG, DF_SHOW_SEND_TRACKS).GetBool())
        rows -= CallServerDirect (DT_SEND_TRACK, DF_LIST_SIZE).GetInt();

    // Without a server the row height is 0: the visible count is then infinite (or not a
    // number), and the checks below take no step.
    const double visible = (double) (component->getY() + component->getHeight()) / (double) rowHeight;
    if (std::abs (visible - rows) < 1e-16)
    {
        Stop();
        return;
    }

    const double first = CallServerDirect (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble();
    double target = first + direction;
    // Written as a negation so that a visible count that is not a number ends up here too. Past
    // this point the upper limit used below is positive.
    if (! (target >= 0.0 && rows - visible > 0.0))
    {
        Stop();
        return;
    }
    // With 20 rows and 13 visible the last position is 7, so a step down from 6.5 ends at 7, not
    // 7.5.
    target = juce::jlimit (0.0, rows - visible, target);
    if (std::abs (target - first) < 1e-16)
    {
        Stop();
        return;
    }

    scrolled += direction;
    CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (target), {});
}
