#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/FloatingWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** One row of the add-track popup: the kind's icon in a square on the left and its title. A press
    with any mouse button chooses the row. Message thread. */
class AddTrackButton : public juce::Component,
                       public BaseGuiControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void AddTrackButtonClicked (AddTrackButton* button) = 0;
    };

    AddTrackButton (const juce::String& title, const juce::Image& icon);

    void SetListener (Listener* newListener) noexcept { listener = newListener; }
    void SetFont (const juce::Font& font) { label.setFont (font); }
    juce::String GetTitle() const { return label.getText(); }
    const juce::Label& GetLabel() const noexcept { return label; }
    const juce::ImageComponent& GetImage() const noexcept { return image; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::ImageComponent image;
    juce::Label label;
    Listener* listener = nullptr;
};

/** The popup of the track list's add button: audio, instrument and drum tracks, and a pasted track
    when the clipboard holds one. Its size and the paste row are asked again at each opening, so a
    track copied meanwhile shows up. Message thread. */
class AddTrackWindow : public FloatingWindow,
                       public AddTrackButton::Listener
{
public:
    enum Row { audioRow, instrumentRow, drumRow, pasteRow, rowCount };

    AddTrackWindow();
    ~AddTrackWindow() override;

    void UpdateSize();
    void ShowNextTo (juce::Component* anchorComponent);
    void ContentResized() override;
    void AddTrackButtonClicked (AddTrackButton* button) override;

    AddTrackButton& GetRow (int row) const { return *rows[(size_t) row]; }
    int GetRowHeight() const noexcept { return rowHeight; }

private:
    static bool CanPaste();
    int GetMargin() const;

    int rowWidth = 0, rowHeight = 0;
    juce::Font font;
    std::array<std::unique_ptr<AddTrackButton>, rowCount> rows;
};
