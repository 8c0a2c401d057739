#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DialogStack;

/** What the toolkit needs of the main window's content: the parent of floating windows, the
    lesson overlay's highlight, the plug-in editor window flag and the dialog stack. The main window's content
    registers itself; tests register a host of their own. Message thread. */
class MainWindowContent
{
public:
    virtual ~MainWindowContent() = default;

    /** The component floating windows are placed over, or null for the desktop. */
    virtual juce::Component* GetFloatingWindowParent() = 0;
    /** The lesson overlay points at the rectangle (screen coordinates) from the point. */
    virtual void ShowLessonHighlight (juce::Rectangle<int> area, juce::Point<int> centre) = 0;
    /** The lesson overlay's component, which may take focus without closing a popup; or null. */
    virtual juce::Component* GetLessonOverlay() { return nullptr; }
    virtual bool IsPluginEditorWindowOpen() const = 0;
    virtual void SetPluginEditorWindowOpen (bool open) = 0;
    /** The stack of open dialogs the content owns, or null while it has none. */
    virtual DialogStack* GetDialogStack() { return nullptr; }
};

MainWindowContent* GetMainWindowContent() noexcept;
/** Null unregisters. */
void SetMainWindowContent (MainWindowContent* content) noexcept;
/** The height of the area floating windows and dialogs are placed over, or the fallback while
    there is none (or it has no size yet). */
int GetMainWindowContentHeight (int fallback) noexcept;
