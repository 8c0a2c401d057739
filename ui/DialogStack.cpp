/*
 * Opens and closes dialogs either directly or through messages posted to itself. Three lists carry
 * the state: views holds the wrappers with the top one last, pending the dialogs whose show
 * message is on its way, and closing the wrappers whose close message is. A pointer that arrives
 * in a message is looked up in these lists before it is used, because its object may be gone by
 * then. Wrappers leave through Remove, which keeps the three lists in step.
 */
#include "ui/DialogStack.h"

#include "app/CustomMessage.h"
#include "ui/CommonDialog.h"

#include <algorithm>

namespace
{
template <typename T>
void Erase (std::vector<T*>& list, const T* item)
{
    // Takes out each occurrence, not just the first: a dialog posted twice is in pending twice,
    // and a wrapper named in two close calls is in closing twice.
    list.erase (std::remove (list.begin(), list.end(), item), list.end());
}
}

DialogStack::DialogStack (juce::Component& owner, std::function<bool()> editorOpen)
    : content (owner), pluginEditorOpen (std::move (editorOpen))
{
}

DialogStack::~DialogStack()
{
    // Messages to a deleted listener are dropped, so whatever they carried is freed here.
    while (! views.empty())
        Remove (views.back());
    // Sorting brings duplicates together for unique to drop; a dialog posted twice would otherwise
    // be deleted twice.
    std::sort (pending.begin(), pending.end());
    pending.erase (std::unique (pending.begin(), pending.end()), pending.end());
    for (auto* dialog : pending)
        delete dialog;
}

ModalView* DialogStack::Get (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) views.size()) ? views[(size_t) index] : nullptr;
}

bool DialogStack::Holds (const ModalView* view) const noexcept
{
    return view != nullptr && std::find (views.begin(), views.end(), view) != views.end();
}

void DialogStack::PostShowDialog (CommonDialog* dialog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialog == nullptr)
        return;
    pending.push_back (dialog);
    PostObjectMessage (this, MessageId::ShowDialog, dialog);
}

// Two calls with null in a row close two dialogs: with A, B and C open, the first puts C into
// closing, and the second skips C and takes B.
void DialogStack::PostCloseDialog (ModalView* wrapper)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (wrapper == nullptr)
    {
        // The top wrapper that is not already on its way out.
        for (auto it = views.rbegin(); it != views.rend() && wrapper == nullptr; ++it)
            if (std::find (closing.begin(), closing.end(), *it) == closing.end())
                wrapper = *it;
        if (wrapper == nullptr)
            return;
    }
    if (! Holds (wrapper))
        return;
    // The wrapper is only hidden here. It stays in views, and GetSize and GetTop still count it,
    // until the message arrives.
    wrapper->setVisible (false);
    closing.push_back (wrapper);
    PostObjectMessage (this, MessageId::CloseTopDialog, wrapper);
}

void DialogStack::PostCloseAllDialogs()
{
    PostCustomMessage (this, MessageId::CloseAllDialogs, 0, {});
}

// One pending entry is used up per push. For a dialog posted twice, the second message still finds
// an entry and just brings the open dialog to the front.
void DialogStack::PushDialog (CommonDialog* dialog)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto posted = std::find (pending.begin(), pending.end(), dialog); posted != pending.end())
        pending.erase (posted);
    if (dialog == nullptr)
        return;
    if (Holds (dialog->GetWrapper()))
    {
        dialog->BringToFront();
        return;
    }
    if (hooks.dialogPushed)
        hooks.dialogPushed();

    auto* view = new ModalView (dialog, dialog->HasTextInput());
    views.push_back (view);
    if (pluginEditorOpen && pluginEditorOpen())
    {
        // Over a plug-in editor's own window the wrapper has to be a window too.
        view->setBounds (content.getScreenBounds());
        view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        view->setVisible (true);
        view->toFront (true);
    }
    else
    {
        view->setBounds (content.getLocalBounds());
        content.addAndMakeVisible (view);
        view->toFront (false);
        dialog->TakeFocus();
    }
    if (hooks.backgroundAnimation)
        hooks.backgroundAnimation (false);
}

void DialogStack::Remove (ModalView* view)
{
    Erase (views, view);
    Erase (closing, view);
    // An open dialog that was posted again is still in pending. Left there, it would be deleted a
    // second time by the destructor, after its wrapper had deleted it.
    Erase (pending, &view->GetDialog());
    // PushDialog made the wrapper either a desktop window or a child of the content, and it has to
    // be taken out the same way.
    if (view->isOnDesktop())
        view->removeFromDesktop();
    else
        content.removeChildComponent (view);
    delete view;
}

void DialogStack::PopDialog (ModalView* wrapper)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (wrapper == nullptr)
        wrapper = GetTop();
    // A wrapper already gone (closed by CloseAllDialogs meanwhile) names nothing any more.
    if (! Holds (wrapper))
        return;
    Remove (wrapper);
    // A push stops the animation each time, but a pop restarts it only when the last dialog is
    // gone.
    if (views.empty() && hooks.backgroundAnimation)
        hooks.backgroundAnimation (true);
    content.repaint();
    if (hooks.restoreFocus)
        hooks.restoreFocus();
}

// Dialogs in pending are left alone, so one whose show message is still on its way opens
// afterwards.
void DialogStack::CloseAllDialogs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    while (! views.empty())
        Remove (views.back());
    // The hooks run after the wrappers are gone. Pointers are listed so that the functions are not
    // copied.
    for (auto* hook : { &hooks.hidePluginEditor, &hooks.hideProgress, &hooks.closeStore, &hooks.closeLesson })
        if (*hook)
            (*hook)();
}

void DialogStack::handleMessage (const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case MessageId::ShowDialog:
        {
            // Only a dialog still on its way here: one deleted meanwhile must not be touched.
            auto* dialog = static_cast<CommonDialog*> (custom->object);
            if (std::find (pending.begin(), pending.end(), dialog) != pending.end())
                PushDialog (dialog);
            break;
        }
        case MessageId::CloseTopDialog:
        {
            // Only a wrapper still waiting for this message: its address may have been reused.
            auto* view = static_cast<ModalView*> (custom->object);
            if (std::find (closing.begin(), closing.end(), view) != closing.end())
                PopDialog (view);
            break;
        }
        case MessageId::CloseAllDialogs: CloseAllDialogs(); break;
        default: break;
    }
}
