#pragma once

#include "ui/ButtonControl.h"
#include "ui/MenuResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The touch form of a popup menu: a full-height panel over the anchor's window with large rows,
    submenus opened in place and a back button that returns to the parent level. The chosen id
    goes to the handler; Escape or a tap beside the rows gives 0. Message thread. */
class TabletMenu : public juce::Component,
                   public juce::Button::Listener,
                   public juce::KeyListener
{
public:
    TabletMenu();
    ~TabletMenu() override;

    /** Opens the panel over the anchor's top-level component with a copy of the menu; takes the
        handler. A null anchor does nothing. */
    void Show (juce::Component* anchor, const juce::PopupMenu& menu, MenuResultHandler* handler);
    void ShowLevel (const juce::PopupMenu& menu, const juce::String& title);
    void Back();
    void Finish (int itemId);

    /** One row: an item of the menu shown. */
    class Item : public juce::Component
    {
    public:
        Item (TabletMenu& owner, const juce::PopupMenu::Item& item);
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }

        const juce::PopupMenu::Item& GetItem() const noexcept { return item; }
        bool separatorBelow = false;

    private:
        TabletMenu& owner;
        const juce::PopupMenu::Item& item;
    };

    int GetNumRows() const noexcept { return (int) rows.size(); }
    Item& GetRow (int index) const { return *rows[(size_t) index]; }
    ButtonControl& GetBackButton() noexcept { return backButton; }
    juce::Viewport& GetList() noexcept { return list; }
    int GetLevel() const noexcept { return (int) menuStack.size(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

private:
    class BackButton : public ButtonControl
    {
    public:
        BackButton();
        void paint (juce::Graphics& g) override;
    };

    BackButton backButton;
    juce::Viewport list;
    juce::Component rowHolder;
    std::vector<std::unique_ptr<Item>> rows;
    juce::PopupMenu rootMenu;
    std::vector<const juce::PopupMenu*> menuStack;
    juce::StringArray titles;
    juce::Component* host = nullptr;
    std::unique_ptr<MenuResultHandler> handler;

    JUCE_DECLARE_NON_COPYABLE (TabletMenu)
};
