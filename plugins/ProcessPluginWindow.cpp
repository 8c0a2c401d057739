#include "plugins/ProcessPluginWindow.h"

#include "platform/Threading.h"
#include "plugins/PluginProcessInstance.h"

namespace
{
constexpr int livenessPollMs = 200;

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
