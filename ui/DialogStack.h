#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class CommonDialog;
class ModalView;

/** The stack of open dialogs over the main window's content, which owns it: message 23 shows a
    dialog, 24 closes one wrapper, 54 closes them all. The stack owns the wrappers and each
    wrapper its dialog. The content's own reactions are hooks; empty hooks do nothing.
    Message thread. */
class DialogStack : public juce::MessageListener
{
public:
    struct Hooks
    {
        /** Before a dialog is wrapped (the progress watcher's message). */
        std::function<void()> dialogPushed;
        /** The home screen's background animation: false stops it, true restarts it. */
        std::function<void (bool)> backgroundAnimation;
        /** After a pop: restore focus (the user-account dialog, the store). */
        std::function<void()> restoreFocus;
        /** Inside CloseAllDialogs, in order: hide the plug-in editor, hide the progress overlay,
            close the store, close the lesson. */
        std::function<void()> hidePluginEditor, hideProgress, closeStore, closeLesson;
    };

    DialogStack (juce::Component& content, std::function<bool()> pluginEditorOpen);
    ~DialogStack() override;

    void SetHooks (Hooks newHooks) { hooks = std::move (newHooks); }

    /** Posts message 23; the dialog is pushed when it arrives. */
    void PostShowDialog (CommonDialog* dialog);
    /** Hides the wrapper at once and posts message 24 naming it; null names the top one. */
    void PostCloseDialog (ModalView* wrapper = nullptr);
    void PostCloseAllDialogs();

    void PushDialog (CommonDialog* dialog);
    /** Removes and deletes the wrapper when the stack holds it (null: the top one). */
    void PopDialog (ModalView* wrapper = nullptr);
    void CloseAllDialogs();

    int GetSize() const noexcept { return (int) views.size(); }
    ModalView* GetTop() const noexcept { return views.empty() ? nullptr : views.back(); }
    ModalView* Get (int index) const noexcept;
    bool Holds (const ModalView* view) const noexcept;

    void handleMessage (const juce::Message& message) override;

private:
    void Remove (ModalView* view);

    juce::Component& content;
    std::function<bool()> pluginEditorOpen;
    Hooks hooks;
    std::vector<ModalView*> views;
    /** Dialogs posted but not yet pushed: deleted with the stack if their message never comes. */
    std::vector<CommonDialog*> pending;
    /** Views whose message 24 was posted: the top one goes past them. */
    std::vector<ModalView*> closing;
};
