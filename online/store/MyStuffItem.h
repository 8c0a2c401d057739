#pragma once

#include "online/store/MyStuffProgressBar.h"
#include "online/store/StoreLabel.h"
#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StorePackage;

/** One row of My Stuff: a group heading (icon and the group's name) or an owned package with
    its status, its download bar and one button to download, reload or update it. The row never
    owns its package. Message thread. */
class MyStuffItem : public ScrollableItem
{
public:
    enum GroupKind { loops = 1, sounds = 2, bundles = 3, features = 4 };

    /** A heading without a package; a package row is followed by its installed size. */
    MyStuffItem (StorePackage* package, int groupKind, const juce::String& name, juce::int64 installedSize = 0);

    StorePackage* GetPackage() const noexcept { return package; }
    int GetGroupKind() const noexcept { return groupKind; }
    bool IsHeading() const noexcept { return package == nullptr; }
    const juce::String& GetNameText() const noexcept { return nameText; }
    const juce::String& GetStatusText() const noexcept { return statusText; }
    juce::String GetButtonText() const { return button.getText(); }
    bool IsButtonEnabled() const { return button.isEnabled(); }
    juce::Label& GetButton() noexcept { return button; }
    MyStuffProgressBar& GetProgressBar() noexcept { return progress; }

    void SetStatusText (const juce::String& text);
    /** "update" in the attention colour, every other text in the link colour. */
    void SetButtonText (const juce::String& text);
    void SetButtonEnabled (bool enabled);
    void SetProgress (int percent, bool failed, bool pending) { progress.Set (percent, failed, pending); }

    /** " (5MB)", " (1KB)" or nothing below 1024 bytes; the remainder is dropped. */
    static juce::String SizeSuffix (juce::int64 bytes);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    StorePackage* package;
    int groupKind;
    juce::ImageComponent icon { "type" };
    StoreLabel button;
    MyStuffProgressBar progress;
    juce::String nameText, statusText;
};
