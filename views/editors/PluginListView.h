#pragma once

#include "ui/TextEditorControl.h"
#include "views/editors/PluginListBox.h"
#include "views/editors/SoundFilterViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ServerNotification;

/** The searchable list of one kind of sound: a search field over the rows of the library, with
    the category filter on the left. Rows dragged with Ctrl held go onto a category or to
    another place in the list.
    Each change of the search text asks the server for the query; category and list edits
    refresh the rows. Message thread. */
class PluginListView : public juce::Component,
                       public juce::TextEditor::Listener,
                       public juce::DragAndDropContainer
{
public:
    explicit PluginListView (PluginRowListener* listener);

    void SetListType (int listType, int listDataType, int categoryDataType);
    /** Sends the text without its leading blanks and shows it without a change notice. */
    void SetSearchText (const juce::String& text);
    void ResetSelection();
    void SelectRow (int row);
    int GetSelectedRow() const;
    void UpdateList();
    void RefreshFilter();
    void RefreshAll();
    void SetProcessorKind (int dataType);
    void HandleNotification (const ServerNotification& notification);
    /** The plug-in, built-in and genre category lists. */
    static bool IsCategoryDataType (int dataType) noexcept;

    PluginListBox& GetListBox() noexcept { return listBox; }
    SoundFilterViewport& GetFilter() noexcept { return filter; }
    TextEditorControl& GetSearchField() noexcept { return searchField; }
    const juce::String& GetSearchText() const noexcept { return searchText; }

    void resized() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

private:
    SoundFilterViewport filter;
    PluginListBox listBox;
    TextEditorControl searchField;
    juce::String searchText;
    int listDataType = 2, categoryDataType = 0;
    // The row chosen last: the library's results come and go while a search builds.
    int keptRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListView)
};
