#pragma once

#include "ui/ButtonControl.h"
#include "ui/KnobFamily.h"
#include "ui/ListBoxControl.h"

// The row kinds the list box makes by its data type, and the shared plug-in list. Message
// thread.

/** A signal-chain slot: a MIDI effect, an audio effect with its mix knob, or the generator with
    its gain knob; an empty slot offers its add button after a used one. A missing plug-in reads
    "? name", a dead one "! name !", both dimmed and without knobs. */
class StreamProcessorListItemControl : public ListItemControl,
                                       public KnobListener
{
public:
    enum Kind { unusedSlot = 0, midiEffectSlot = 2, audioEffectSlot = 3, generatorSlot = 4 };
    static const juce::Colour sharedGeneratorColour;

    StreamProcessorListItemControl (ListBoxControl* list, int dataType);
    ~StreamProcessorListItemControl() override;

    void Update (int row) override;
    int GetKind() const noexcept { return kind; }
    const juce::String& GetKindText() const noexcept { return kindText; }
    KnobWithLabel& GetPostGainKnob() noexcept { return postGainKnob; }
    KnobWithLabel& GetMixKnob() noexcept { return mixKnob; }
    /** An empty slot's add button: always for the generator, else in row 0 or after a used
        slot; never in live mode. */
    bool ShowsAddButton() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void KnobPressed (KnobControl* knob, const juce::MouseEvent&) override;

protected:
    int GetLayoutWidth() const override;

private:
    KnobWithLabel postGainKnob, mixKnob;
    bool previousSlotUsed = false;
    int kind = unusedSlot;
    juce::String kindText;
};

/** A row of the shared stream-processor list: the base row unchanged. */
class SharedStreamProcessorListItemControl : public ListItemControl
{
public:
    using ListItemControl::ListItemControl;
};

/** A rack: dimmed when muted, or when another rack is soloed and it is neither soloed nor the
    master bus. */
class RackListItemControl : public ListItemControl
{
public:
    using ListItemControl::ListItemControl;
    void Update (int row) override;
};

/** A song: volume knob, "Edit" button, output meter and the program-change text. */
class SongListItemControl : public ListItemControl,
                            public juce::Button::Listener,
                            public KnobListener
{
public:
    SongListItemControl (ListBoxControl* list, int dataType);
    ~SongListItemControl() override;

    void Update (int row) override;
    KnobWithLabel& GetVolumeKnob() noexcept { return volumeKnob; }
    ButtonControl& GetEditButton() noexcept { return editButton; }
    /** "Input Program n Ch: c / Output Program m Ch: d" from the song at the row, parts left
        out as the song has them; empty without a song. */
    juce::String GetProgramText() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void KnobPressed (KnobControl* knob, const juce::MouseEvent&) override;

private:
    KnobWithLabel volumeKnob;
    ButtonControl editButton;
};

/** A plug-in category: a rounded panel when used, the "Category" add button when not. */
class SoundCategoryItemControl : public ListItemControl
{
public:
    SoundCategoryItemControl (ListBoxControl* list, int dataType);
    void Update (int row) override;
    void paint (juce::Graphics& g) override;
};

/** A row of the shared plug-in list: the bare file name large, the full name small under it. */
class SharedPluginItemControl : public ListItemControl
{
public:
    using ListItemControl::ListItemControl;
    void Update (int row) override;
    void paint (juce::Graphics& g) override;
    /** The large name: the name read as a path, without its folders and extension. */
    static juce::String GetBareName (const juce::String& name);
};

/** The plug-in instances shared between several users, shown under "Currently Loaded
    Plugins": selectable and draggable out, nothing can be dropped on it. */
class SharedPluginListBox : public ListBoxControl
{
public:
    SharedPluginListBox();

    juce::String GetListTypeName() const override { return "Shared Stream Processor"; }
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
};
