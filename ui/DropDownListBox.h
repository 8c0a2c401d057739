#pragma once

#include "server/ServerValue.h"
#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/FloatingWindow.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DropDownListBox;
class DropDownList;

/** One row of a drop-down: a text, an optional value and an optional colour swatch. */
struct DropDownItem
{
    juce::String text;
    ServerValue value;
    juce::Colour colour = juce::Colours::transparentBlack;
    bool enabled = true;
};

class DropDownListBoxListener
{
public:
    virtual void DropDownSelectionChanged (DropDownListBox* box) = 0;
    virtual ~DropDownListBoxListener() = default;
};

class DropDownListListener
{
public:
    virtual void DropDownListItemChosen (DropDownList* list) = 0;
    virtual ~DropDownListListener() = default;
};

/** The list inside a drop-down's window. The row under the mouse is the framework's selection;
    the box's item is the current row, drawn highlighted. Message thread. */
class DropDownList : public juce::ListBox,
                     public juce::ListBoxModel
{
public:
    DropDownList();

    void SetItems (const std::vector<DropDownItem>* newItems);
    void SetCurrentRow (int index);
    int GetCurrentRow() const noexcept { return currentRow; }
    void AddListener (DropDownListListener* listener);
    void RemoveListener (DropDownListListener* listener);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void TellListeners();

    const std::vector<DropDownItem>* items = nullptr;
    int currentRow = -1;
    std::vector<DropDownListListener*> listeners;
};

/** The floating window that holds a drop-down's list, below the box or, near the bottom,
    above it. Message thread. */
class DropDownListWindow : public FloatingWindow,
                           public DropDownListListener
{
public:
    DropDownListWindow();
    ~DropDownListWindow() override;

    using FloatingWindow::Show;
    void Show (DropDownListBox* box, int selectedIndex, const std::vector<DropDownItem>* items);
    void DropDownListItemChosen (DropDownList* list) override;
    void SetSelectedRow (int index) { list.SetCurrentRow (index); }
    DropDownList& GetList() noexcept { return list; }

private:
    DropDownListBox* box = nullptr;
    DropDownList list;
};

/** The program's drop-down selector: the chosen item's text between a previous and a next
    arrow, opening a list of all items. It may follow a server selection (data type, DF_SELECT)
    and tells its listeners, always asynchronously, when the user changes the selection; it
    never writes to the server itself. Message thread. */
class DropDownListBox : public juce::Component,
                        public juce::AsyncUpdater,
                        public BaseGuiControl,
                        public juce::Button::Listener,
                        public juce::MessageListener,
                        public ModalDialogListener,
                        public juce::MultiTimer
{
public:
    /** Messages the box posts to itself. */
    enum Messages { showListMessage = 6, contextMenuMessage = 8, nextMessage = 9, previousMessage = 10 };
    enum Timers { frontTimer = 1 };
    static constexpr juce::uint32 arrowRepeatMs = 100;

    explicit DropDownListBox (const juce::String& name = {}, bool attachLabel = false, bool labelAbove = false);
    ~DropDownListBox() override;

    void AddItem (const juce::String& text);
    void AddItemWithValue (const juce::String& text, const ServerValue& value);
    /** An item with a colour swatch before its text. */
    void AddItemWithColour (const juce::String& text, juce::Colour colour);
    void SetItemEnabled (int index, bool enabled);
    void Clear();
    int GetNumItems() const noexcept { return (int) items.size(); }
    juce::String GetItemText (int index) const;

    void SetSelectedIndex (int index, bool notify);
    int GetSelectedIndex() const noexcept { return selectedIndex; }
    juce::String GetSelectedText() const;
    ServerValue GetSelectedValue() const;
    /** Selects the first item with the text, ignoring case; nothing when none has it. */
    void SelectText (const juce::String& text);
    /** Selects the first item with exactly the text. */
    void SelectItemByText (const juce::String& text);
    /** Selects the first item with the value; when none has it, shows the value's text. */
    void SelectValue (const ServerValue& value);
    void SetText (const juce::String& text);

    void AddListener (DropDownListBoxListener* listener);
    void RemoveListener (DropDownListBoxListener* listener);

    void SetServerTarget (int dataType);
    int GetServerTarget() const noexcept { return serverDataType; }
    void SetShowArrows (bool show);
    bool GetShowArrows() const noexcept { return arrowsShown; }
    void SetBackgroundColour (juce::Colour colour);
    void SetTransparentBackground() noexcept { outlineColour = juce::Colours::transparentBlack; }
    void SetOwnerWindow (FloatingWindow* window) noexcept { ownerWindow = window; }

    DropDownListWindow& GetListWindow() noexcept { return listWindow; }
    ButtonControl& GetNextArrow() noexcept { return nextArrow; }
    ButtonControl& GetPreviousArrow() noexcept { return previousArrow; }
    juce::Label* GetLabel() const noexcept { return label.get(); }
    juce::String GetShownText() const;

    void ServerValueChanged (const ServerNotification& notification) override;
    void buttonClicked (juce::Button* button) override;
    void handleMessage (const juce::Message& message) override;
    /** Opens the list with that item as its current row. */
    void ShowList (int currentItem);
    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;
    void DialogFinished (CommonDialog*, int) override {}

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void enablementChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    enum Pending { repaintPending = 1, tellPending = 2 };

    std::unique_ptr<juce::Label> label;
    int boxTop = 0;
    juce::Colour outlineColour = juce::Colours::transparentBlack;
    juce::uint32 lastArrowClick = 0;
    juce::String shownText;
    std::vector<DropDownItem> items;
    int selectedIndex = -1;
    std::vector<DropDownListBoxListener*> listeners;
    DropDownListWindow listWindow;
    ButtonControl nextArrow, previousArrow;
    bool arrowsShown = true;
    int serverDataType = 0;
    int pending = 0;
    juce::WeakReference<FloatingWindow> ownerWindow;
};
