#include "plugins/ProcessPluginWindow.h"

#include "platform/Threading.h"
#include "plugins/PluginProcessInstance.h"

#include <unistd.h>

namespace
{
constexpr int livenessPollMs = 200;

bool windowBelongsToProcess (uint32_t window, uint32_t pid); // below, with the X declarations

/** Whether the process is a child of this one: the container's id comes from its record. */
bool isOwnChild (uint32_t pid)
{
    if (pid == 0)
        return false;
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
    const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
    return fields.size() > 1 && fields[1].getIntValue() == (int) ::getpid();
}

/** Whether the window id names a window of this process: a container could publish one of ours,
    and adopting it would pull the program's own window into itself. */
bool isOwnWindow (uint32_t window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if ((uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
                return true;
    return false;
}
} // namespace

ProcessPluginWindow::ProcessPluginWindow (PluginProcessInstance& owner, uint32_t window)
    : juce::AudioProcessorEditor (owner), juce::ComponentMovementWatcher (this), editorWindow (window), instance (&owner)
{
    TB_ASSERT_MESSAGE_THREAD;
    setOpaque (false);
    setSize (initialSize, initialSize);
    if (editorWindow != 0)
        startTimer (livenessPollMs);
}

ProcessPluginWindow::~ProcessPluginWindow()
{
    stopTimer();
    Release();
    processor.editorBeingDeleted (this);
}

bool ProcessPluginWindow::instanceIsActive() const
{
    return instance->IsActive() && ! instance->IsDead();
}

void ProcessPluginWindow::Adopt()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! instanceIsActive() || adopted || editorWindow == 0 || getPeer() == nullptr || ! isShowing() || isOwnWindow (editorWindow))
        return;
    // The id comes from the container's record: only a window of that container, a child of
    // this process, is taken, never one of another program.
    const auto pid = instance->GetContainerProcessId();
    if (! isOwnChild (pid) || ! windowBelongsToProcess (editorWindow, pid))
    {
        editorWindow = 0;
        return;
    }

    adopted = true;
    // The framework's embedding takes the window as it is: the container sized it to its editor.
    embedded = std::make_unique<juce::XEmbedComponent> ((unsigned long) editorWindow, true, true);
    const auto size = embedded->getLocalBounds();
    embedded->setTopLeftPosition (0, 0);
    {
        const juce::ScopedValueSetter<bool> guard (moving, true);
        addAndMakeVisible (*embedded);
        if (! size.isEmpty())
            setSize (size.getWidth(), size.getHeight());
    }
    embedded->updateEmbeddedBounds();
    repaint();
}

void ProcessPluginWindow::Release()
{
    if (! adopted)
        return;
    adopted = false;
    if (embedded != nullptr)
    {
        // Hidden and handed back to the root; a window that has gone with its container makes
        // the server report errors, which the framework ignores.
        embedded->removeClient();
        removeChildComponent (embedded.get());
        embedded.reset();
    }
    repaint();
}

void ProcessPluginWindow::resized()
{
    if (embedded != nullptr && ! moving)
        embedded->setBounds (getLocalBounds());
}

void ProcessPluginWindow::childBoundsChanged (juce::Component* child)
{
    // The container's editor resized itself: this editor takes its size.
    if (child != embedded.get() || moving || embedded->getLocalBounds().isEmpty())
        return;
    const juce::ScopedValueSetter<bool> guard (moving, true);
    setSize (embedded->getWidth(), embedded->getHeight());
}

void ProcessPluginWindow::componentMovedOrResized (bool, bool)
{
    // The embedding follows its own bounds only; a move of a parent (the viewport's scrolling)
    // is carried over here.
    if (moving || embedded == nullptr || ! instanceIsActive() || getTopLevelComponent()->getPeer() == nullptr)
        return;
    const juce::ScopedValueSetter<bool> guard (moving, true);
    embedded->updateEmbeddedBounds();
}

void ProcessPluginWindow::componentPeerChanged()
{
    Release();
    Adopt();
}

void ProcessPluginWindow::componentVisibilityChanged()
{
    // The embedding does not follow visibility: a hidden editor lets the window go.
    if (! isShowing())
        Release();
    else if (! adopted)
        Adopt();
    else
        componentMovedOrResized (false, false);
}

void ProcessPluginWindow::timerCallback()
{
    if (adopted && ! instanceIsActive())
    {
        // The container died: its window has gone, and what lies behind shows.
        Release();
        if (auto* parent = getParentComponent())
            parent->repaint();
        stopTimer();
    }
    else if (! adopted && instanceIsActive())
        Adopt();
}

//==================================================================================================
// Last in the file: the X headers define names that clash with the framework's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
/** The window's _NET_WM_PID, which the framework sets on every window it makes. Read through a
    connection of its own; the framework's error handler, installed with its first window, keeps a
    window that has gone from ending the program. */
bool windowBelongsToProcess (uint32_t window, uint32_t pid)
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty (display, (::Window) window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data);
    const bool belongs = status == Success && data != nullptr && format == 32 && items == 1
                         && (uint32_t) *reinterpret_cast<unsigned long*> (data) == pid;
    if (data != nullptr)
        XFree (data);
    return belongs;
}
} // namespace
