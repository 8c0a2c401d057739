#pragma once

#include "server/ServerNotification.h"
#include "server/ServerValue.h"
#include "ui/MenuResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A lesson step as the controls see it: the address it names (index -1: any) and its data. */
struct LessonStepAddress
{
    int dataType = 0, function = 0, index = -1;
    ServerValue data1, data2;
};

class LessonStepCallback
{
public:
    virtual bool HighlightLessonStep (const LessonStepAddress& step) = 0;
    virtual ~LessonStepCallback() = default;
};

/** The registry of server-addressed controls the lesson player asks: created at start-up
    before any window, deleted at shutdown. Controls built while it is absent are not in it. */
void CreateLessonStepControlList();
void DeleteLessonStepControlList();
bool LessonStepControlListExists() noexcept;
void AddLessonStepCallback (LessonStepCallback* callback);
void RemoveLessonStepCallback (LessonStepCallback* callback);

/** Asks the controls in the order they were added; true at the first that highlights itself. */
bool HighlightLessonStepOnControls (const LessonStepAddress& step);

/** The part every control carries beside its component: its server address, the MIDI-learn and
    lesson context menu, learning by click and the lesson highlight. Message thread. */
class BaseGuiControl : public MenuResultCallback,
                       public LessonStepCallback
{
public:
    enum MenuItemIds
    {
        midiLearnItem = 1845,
        midiLearnRelativeItem = 1846,
        unlearnItem = 1852,
        learnPropertiesItem = 1857,
        addLessonStepItem = 1898,
        addGroupLessonStepItem = 1899
    };

    BaseGuiControl();
    ~BaseGuiControl() override;

    void modalStateFinished (int result) override;
    virtual void ServerValueChanged (const ServerNotification&) {}
    virtual ServerValue GetServerValue();
    virtual void SetDataType (int dataType);
    virtual void ShowContextMenu();
    virtual void SetParameterTarget (int parameterIndex);

    void SetOwnerComponent (juce::Component* component) noexcept { owner = component; }
    juce::Component* GetOwnerComponent() const noexcept { return owner; }
    void SetTarget (int dataType, int function, int index);
    void SetIndex (int newIndex) noexcept { index = newIndex; }
    int GetTarget() const noexcept { return dataType; }
    int GetFunction() const noexcept { return function; }
    int GetIndex() const noexcept { return index; }

    void SetChannelStripStepGroup();
    void SetMidiLearn (bool allowed, bool relativeOffered);
    void SetMidiLearnRelativeOnly();
    bool IsMidiLearnAllowed() const noexcept { return midiLearnAllowed; }
    void DisableLessonHighlight() noexcept { lessonHighlightEnabled = false; }

    void AddContextMenuItems (juce::PopupMenu& menu);
    bool HandleLearnClick();
    /** A right click opens the context menu, and in learn-UI mode a press starts a learn: true
        when the press was taken either way. */
    bool HandleMenuOrLearnPress (const juce::MouseEvent& press);
    bool HighlightLessonStep (const LessonStepAddress& step) override;
    void DrawLearnBadge (juce::Graphics& g, int right, int bottom, const juce::String& prefix, int axis);

    // The badge's flags; no operation of the toolkit sets them yet.
    bool badgeShown = false;
    bool letterHFirst = false, letterHSecond = false, letterLFirst = false, letterLSecond = false;
    bool letterR = false, letterA = false;

protected:
    int dataType = 0, function = 0, index = -1;
    int secondaryLessonDataType = 0, secondaryLessonFunction = 0;

private:
    void AddMidiLearnMenuItems (juce::PopupMenu& menu);
    void StartLearn (bool relative);
    /** Opens the properties of the action learned for this control, when there is one. */
    void ShowLearnProperties();

    juce::Component* owner = nullptr;
    bool midiLearnAllowed = false, absoluteLearnOffered = true, relativeLearnOffered = true;
    bool lessonHighlightEnabled = true;
};
