#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/FloatingWindow.h"
#include "ui/MenuResult.h"

/** The floating window that shows popup menus. It reads a juce::PopupMenu's items (never
    showing the framework's own menu), draws one row each, and hands the chosen id to the
    menu's MenuResultHandler after the mouse handler has returned; Escape gives no result. One
    shared window serves the whole program; sub-menus have windows of their own. Message
    thread. */
class PopupWindow : public FloatingWindow
{
public:
    static constexpr int placeAtMouse = placeBelow;
    static constexpr int addMenuItemLessonStep = 1900;
    static constexpr int hoverDelayMs = 400;

    class Item : public juce::Component,
                 public juce::AsyncUpdater,
                 public BaseGuiControl,
                 public juce::MultiTimer
    {
    public:
        enum Timers { openSubmenuTimer = 0, closeSiblingTimer = 1 };

        Item (PopupWindow& owner, const juce::PopupMenu::Item& item);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void handleAsyncUpdate() override;
        void timerCallback (int timerId) override;
        void modalStateFinished (int) override {}

        void ShowSubmenu (const juce::PopupMenu& menu);
        int GetItemId() const noexcept { return itemId; }
        bool IsSeparator() const noexcept { return separator; }
        const juce::String& GetText() const noexcept { return text; }
        PopupWindow* GetSubmenuWindow() const noexcept { return submenuWindow.get(); }
        void SetTextIndent (int indent) noexcept { textIndent = indent; }
        juce::Colour GetSwatch() const noexcept { return colour; }

    private:
        PopupWindow& owner;
        juce::Font font;
        juce::String text, shortcut;
        int textIndent = 0;
        std::unique_ptr<juce::Drawable> image;
        juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> customComponent;
        int itemId = -1;
        bool ticked = false, separator = false, enabled = true;
        juce::PopupMenu submenu;
        std::unique_ptr<PopupWindow> submenuWindow;
        juce::Colour colour;
    };

    PopupWindow();
    ~PopupWindow() override;

    /** The program's one popup window: made at start-up after the look-and-feel, deleted at
        shutdown. */
    static PopupWindow* GetShared() noexcept;
    static void CreateShared();
    static void DeleteShared();

    /** Nothing for a menu of separators only; else a handler for the callback and the menu. */
    void ShowMenu (const juce::PopupMenu& menu, MenuResultCallback* callback, juce::Component* anchor, int placement);
    /** On the shared window at the mouse; the window owns the handler. */
    static void ShowMenuWithHandler (const juce::PopupMenu& menu, MenuResultHandler* handler);

    void AddItemTarget (int itemId, int dataType, int function);
    void ClearItemTargets() { itemTargets.clear(); }
    int FindItemTarget (int itemId) const;
    int GetItemTargetType (int itemId) const;
    int GetItemTargetFunction (int itemId) const;

    void SetResultHandler (MenuResultHandler* handler);
    void SetParentPopup (PopupWindow* popup) noexcept { parentPopup = popup; }
    void CloseMenuChain();

    void Hide() override;
    bool StaysOpenFor (FloatingWindow* window) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    int GetNumRows() const noexcept { return (int) rows.size(); }
    Item* GetRow (int index) const noexcept { return juce::isPositiveAndBelow (index, rows.size()) ? rows[(size_t) index].get() : nullptr; }

private:
    struct ItemTarget { int itemId, dataType, function; };

    friend class Item;
    void PresentMenu (const juce::PopupMenu& menu, MenuResultHandler* handler, juce::Component* anchor, int placement);
    static bool HasSelectableItems (const juce::PopupMenu& menu);

    juce::PopupMenu menu;
    MenuResultHandler* resultHandler = nullptr;
    bool ownsHandler = false;
    std::vector<std::unique_ptr<Item>> rows;
    std::vector<ItemTarget> itemTargets;
    PopupWindow* parentPopup = nullptr;
};
