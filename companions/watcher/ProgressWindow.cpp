/*
 * Follows the commands that another process puts into a shared record. The constructor opens the
 * block, then the link's events, and hands the record to the panel; a missing or too small block
 * leaves the record null and the rest undone. Each notification is then copied on the link's
 * thread and posted, and handleMessage applies scale and bounds, clears the panel's lines and acts
 * on the command. The quit command and a lost heartbeat both end in quit, which acts once.
 */
#include "companions/watcher/ProgressWindow.h"

#include "app/BuildInfo.h"
#include "platform/Utf8Text.h"

namespace Companions
{
namespace
{
// The record is written by another process: a field that is not well-formed UTF-8 reads as empty.
juce::String textOf (const ProgressWatcherRecord& r)
{
    return Utf8Text::Decode (r.text, ProgressWatcherRecord::FieldLength (r.text, sizeof (r.text))).value_or (juce::String());
}

template <size_t size>
juce::String nameOf (const char (&field)[size])
{
    const auto name = ProgressWatcherRecord::ReadField (field);
    return Utf8Text::Decode (name.data(), name.size()).value_or (juce::String());
}
} // namespace

ProgressWindow::ProgressWindow (Options o)
    : options (std::move (o)), panel (options.clock, [this] { quit ("heartbeat"); })
{
    setName (juce::String (BuildInfo::applicationName) + " Progress Watcher");

    block = SharedMemoryBlock::Open (options.blockName.toStdString());
    // The size is checked before the cast, because a smaller block would let the record's fields
    // be read past its end.
    if (block == nullptr || block->GetSize() < sizeof (ProgressWatcherRecord))
    {
        block.reset();
        return;
    }
    // Set before the link opens its events: from then on NotificationReceived may run on the
    // link's thread, and it uses this pointer without a null check.
    record = static_cast<ProgressWatcherRecord*> (block->GetData());

    // The watcher's incoming event is the main program's request event, and the other way round.
    link = std::make_unique<Link> (*this);
    link->OpenEvents (nameOf (record->requestEventName), nameOf (record->incomingEventName), nameOf (record->returnEventName));

    panel.SetRecord (record);

    setOpaque (false);
    addChildComponent (blocker);
    addAndMakeVisible (panel);
    blocker.setVisible (true);
    if (options.addToDesktop)
    {
        addToDesktop (0); // no title bar, no taskbar entry
        toFront (true);
        setAlwaysOnTop (true);
    }
    // The window stays hidden until a show, step, message or detail command makes it visible.
    setVisible (false);
    WriteTrace ("ready");
}

ProgressWindow::~ProgressWindow()
{
    // The panel is declared before the block and so outlives it. Its pointer is therefore cleared
    // by hand, after the link has closed and before the block is released.
    link.reset();
    panel.SetRecord (nullptr);
    block.reset();
}

// Closed here and not left to the base class: NotificationReceived is virtual, and once this
// destructor is done a late notification would no longer reach the override.
ProgressWindow::Link::~Link() { CloseLink(); }

void ProgressWindow::Link::NotificationReceived()
{
    auto* shared = window.record;
    // The stamp comes from the same millisecond counter as the panel's default clock, so Tick can
    // subtract one from the other.
    shared->StoreHeartbeat (juce::Time::getApproximateMillisecondCounter());

    ProgressWatcherRecord copy;
    copy.Clear();
    // The lock is held for the copy alone; decoding and drawing work on the copy later, without
    // holding up the writer.
    shared->lock.Lock();
    copy.CopyMessageFrom (*shared);
    shared->lock.Unlock();

    window.postMessage (new WatcherMessage (0, copy));
    // The reply means that the message was copied and posted, not that the window has already
    // shown it.
    SignalReply();
}

void ProgressWindow::WriteTrace (const juce::String& line) const
{
    if (options.trace != juce::File())
        options.trace.appendText (line + "\n", false, false, "\n");
}

void ProgressWindow::quit (const char* reason)
{
    // The application's quit only asks the message loop to end, so a second reason can still
    // arrive. Only the first one is traced and acted on.
    if (quitting)
        return;
    quitting = true;
    WriteTrace (juce::String ("exit ") + reason);
    if (options.onQuit)
        options.onQuit();
    else
        juce::JUCEApplicationBase::quit();
}

void ProgressWindow::handleMessage (const juce::Message& m)
{
    const auto* message = dynamic_cast<const WatcherMessage*> (&m);
    if (message == nullptr || message->kind != 0)
        return;

    const auto& r = message->record;
    const auto text = textOf (r);
    WriteTrace (juce::String (r.command) + " " + juce::String (r.argument) + " " + juce::String (r.stepNumber) + " "
                + juce::String ((int) r.boundsAreMainWindow) + " " + juce::String (r.x) + " " + juce::String (r.y) + " "
                + juce::String (r.width) + " " + juce::String (r.height) + " " + juce::String (r.interfaceScale, 2) + "|"
                + text);

    target = { r.x, r.y, r.width, r.height };

    // A scale outside 0.75 to 3.0, or a NaN, which fails the comparisons, leaves the current one
    // in force. A new scale also resizes the panel: 1.5 gives 585 by 300.
    if (r.interfaceScale >= 0.75 && r.interfaceScale <= 3.0 && r.interfaceScale != GetWatcherScale())
    {
        SetWatcherScale (r.interfaceScale);
        panel.setSize (juce::roundToInt (390.0 * r.interfaceScale), juce::roundToInt (200.0 * r.interfaceScale));
    }

    if (getBounds() != target)
        setBounds (target);

    boundsAreMainWindow = r.boundsAreMainWindow != 0;

    // These three lines last for one message only, so a detail command also removes the previous
    // step text. The heading and the count stay.
    panel.SetMessage ({});
    panel.SetStepText ({});
    panel.SetDetail ({});

    switch (r.command)
    {
        case WatcherCommand::show:
            blocker.setBounds (0, 0, target.getWidth(), target.getHeight());
            blocker.setVisible (boundsAreMainWindow);
            // The centre is relative to this window and depends on the panel's size, so the scale
            // must have been applied already.
            panel.setCentrePosition (target.getWidth() / 2, target.getHeight() / 2);
            // This also shows the panel again after a hide command has turned it off.
            panel.SetHeading (text);
            setVisible (true);
            break;

        case WatcherCommand::step:
            if (! isVisible())
                setVisible (true);
            // Step text is translated here and the heading inside SetHeading; message and detail
            // texts appear as they were sent.
            panel.SetStepText (juce::translate (text));
            panel.SetCount (r.stepNumber);
            repaint();
            break;

        case WatcherCommand::message:
            if (! isVisible())
                setVisible (true);
            panel.SetMessage (text);
            break;

        case WatcherCommand::hide:
            blocker.setVisible (false);
            panel.SetMessage ({});
            panel.SetStepText ({});
            panel.SetDetail ({});
            // SetHeading would not do here, because it makes the panel visible again.
            panel.SetHeadingText ({});
            panel.repaint();
            panel.setVisible (false);
            repaint();
            setVisible (false);
            break;

        case WatcherCommand::detail:
            if (! isVisible())
                setVisible (true);
            panel.SetDetail (text);
            break;

        case WatcherCommand::quit:
            quit ("quit");
            break;

        case WatcherCommand::reloadFont:
            if (options.onReloadLanguage)
                options.onReloadLanguage();
            break;

        default:
            break;
    }
}
} // namespace Companions
