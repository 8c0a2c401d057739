/*
 * Gives a control its server address and the features that depend on it: MIDI learn, the context
 * menu, the lesson highlight and the learn badge. Type, function and index are read when a feature
 * is used, so a change of target takes effect at once. The menu is built from what the control
 * offers and what is already learned, and its choice comes back to modalStateFinished, which
 * starts a learn, opens the properties or sends the address to the server. Controls join a shared
 * list on construction and leave it on destruction, and a lesson step is offered along that list
 * until one accepts.
 */
#include "ui/BaseGuiControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"
#include "ui/ClickTests.h"
#include "ui/ControllerPropertiesDialog.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"

namespace
{
// Null means the list does not exist, and adding, removing and highlighting then do nothing. It
// holds plain pointers and owns no control.
std::unique_ptr<std::vector<LessonStepCallback*>> lessonStepControls;

// The song comes back through the argument because the map is reached through it: the caller has
// to keep that reference for as long as it uses the map pointer. Returns null without a song.
ControllerMap* FindControllerMap (SongData::Ptr& song)
{
    song = GetSong (-1);
    return song != nullptr ? &song->GetControllerMap() : nullptr;
}
}

void CreateLessonStepControlList()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (lessonStepControls == nullptr)
        lessonStepControls = std::make_unique<std::vector<LessonStepCallback*>>();
}

void DeleteLessonStepControlList()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lessonStepControls.reset();
}

bool LessonStepControlListExists() noexcept
{
    return lessonStepControls != nullptr;
}

void AddLessonStepCallback (LessonStepCallback* callback)
{
    // A callback already in the list keeps its first place, since the order decides who is asked
    // first.
    if (lessonStepControls != nullptr
        && std::find (lessonStepControls->begin(), lessonStepControls->end(), callback) == lessonStepControls->end())
        lessonStepControls->push_back (callback);
}

void RemoveLessonStepCallback (LessonStepCallback* callback)
{
    if (lessonStepControls != nullptr)
        lessonStepControls->erase (std::remove (lessonStepControls->begin(), lessonStepControls->end(), callback),
                                   lessonStepControls->end());
}

bool HighlightLessonStepOnControls (const LessonStepAddress& step)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (lessonStepControls == nullptr)
        return false;
    // A copy: a highlight may build or delete controls.
    const auto controls = *lessonStepControls;
    // The first true ends the loop, so the copy is not read after a highlight has happened. A
    // callback that returns false must leave the other controls alive, as the copy still points to
    // them.
    for (auto* control : controls)
        if (control->HighlightLessonStep (step))
            return true;
    return false;
}

//==================================================================================================
BaseGuiControl::BaseGuiControl()
{
    AddLessonStepCallback (this);
}

BaseGuiControl::~BaseGuiControl()
{
    RemoveLessonStepCallback (this);
}

void BaseGuiControl::SetTarget (int newDataType, int newFunction, int newIndex)
{
    dataType = newDataType;
    function = newFunction;
    index = newIndex;
}

void BaseGuiControl::SetDataType (int newDataType)
{
    dataType = newDataType;
}

void BaseGuiControl::SetParameterTarget (int parameterIndex)
{
    SetTarget (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, parameterIndex);
}

// The index is cleared as well, so a SetTarget made before this call loses its index and the
// control then matches steps of any index.
void BaseGuiControl::SetChannelStripStepGroup()
{
    secondaryLessonDataType = DT_TRACK;
    secondaryLessonFunction = DF_CHANNEL_STRIP_BUTTON_GROUP;
    index = -1;
}

// Offers the absolute kind again, which undoes an earlier SetMidiLearnRelativeOnly.
void BaseGuiControl::SetMidiLearn (bool allowed, bool relativeOffered)
{
    midiLearnAllowed = allowed;
    absoluteLearnOffered = true;
    relativeLearnOffered = relativeOffered;
}

void BaseGuiControl::SetMidiLearnRelativeOnly()
{
    midiLearnAllowed = true;
    absoluteLearnOffered = false;
    relativeLearnOffered = true;
}

ServerValue BaseGuiControl::GetServerValue()
{
    return CallServerDirect (dataType, function, ServerValue::FromInt (index));
}

void BaseGuiControl::AddMidiLearnMenuItems (juce::PopupMenu& menu)
{
    if (! midiLearnAllowed)
        return;
    if (absoluteLearnOffered)
        menu.addItem (midiLearnItem, TRANS ("MIDI Learn"));
    // A control that offers relative learning alone shows it as plain "MIDI Learn", but the id
    // stays the relative one, so choosing it starts a relative learn.
    if (relativeLearnOffered)
        menu.addItem (midiLearnRelativeItem, absoluteLearnOffered ? TRANS ("MIDI Learn Relative") : TRANS ("MIDI Learn"));

    SongData::Ptr song;
    if (auto* map = FindControllerMap (song); map != nullptr && map->FindAction (dataType, function, index) >= 0)
    {
        menu.addSeparator();
        menu.addItem (unlearnItem, "Unlearn MIDI Learn");
        menu.addItem (learnPropertiesItem, "MIDI Learn Properties");
    }
}

void BaseGuiControl::AddContextMenuItems (juce::PopupMenu& menu)
{
    AddMidiLearnMenuItems (menu);
    if (! GetOptions().lesson_editor_mode.load())
        return;
    // PopupMenu::addSeparator adds none into an empty menu nor after another separator.
    menu.addSeparator();
    menu.addItem (addLessonStepItem, TRANS ("Add Lesson Step"));
    if (secondaryLessonDataType != 0 && secondaryLessonFunction != 0)
        menu.addItem (addGroupLessonStepItem,
                      TRANS ("Add Lesson Step for ") + DescribeCall (secondaryLessonDataType, secondaryLessonFunction));
}

void BaseGuiControl::ShowContextMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::PopupMenu menu;
    AddContextMenuItems (menu);
    // With learning not allowed and lesson editing off the menu has no items, and nothing opens.
    if (auto* popup = PopupWindow::GetShared(); popup != nullptr && menu.getNumItems() > 0)
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

void BaseGuiControl::StartLearn (bool relative)
{
    SongData::Ptr song;
    if (auto* map = FindControllerMap (song))
        map->StartLearn (dataType, function, index, relative);
}

void BaseGuiControl::ShowLearnProperties()
{
    ControllerAction::Ptr action;
    {
        // The lock covers the lookup alone. The counted reference in action holds the result past
        // it, so the dialog opens with this lock released.
        const ScopedServerLock sl;
        SongData::Ptr song;
        if (auto* map = FindControllerMap (song))
            action = map->GetAction (map->FindAction (dataType, function, index));
    }
    if (action != nullptr)
        ShowDialog (new ControllerPropertiesDialog (action));
}

void BaseGuiControl::modalStateFinished (int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto address = [this] (int type, int fn) {
        // The arguments type and fn name the operation, while the control's own address travels as
        // its data.
        CallServer (type, fn, ServerValue::FromInt (dataType), ServerValue::FromInt (function), ServerValue::FromInt (index));
    };
    switch (result)
    {
        case midiLearnItem: StartLearn (false); break;
        case midiLearnRelativeItem: StartLearn (true); break;
        case unlearnItem: address (DT_CONTROLLER_ACTION, DF_REMOVE); break;
        case learnPropertiesItem: ShowLearnProperties(); break;
        case addLessonStepItem: address (DT_LESSON_STEP, DF_ADD); break;
        case addGroupLessonStepItem:
            if (secondaryLessonDataType != 0 && secondaryLessonFunction != 0)
                CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (secondaryLessonDataType),
                            ServerValue::FromInt (secondaryLessonFunction), ServerValue::FromInt (index));
            break;
        default: break;
    }
}

bool BaseGuiControl::HandleLearnClick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! midiLearnAllowed)
        return false;
    if (! CallServerDirect (DT_CONTROLLER_ACTION, DF_LEARN_UI).GetBool())
        return false;
    // Asks for a relative learn when the absolute kind is not offered, as after
    // SetMidiLearnRelativeOnly.
    StartLearn (! absoluteLearnOffered);
    return true;
}

bool BaseGuiControl::HandleMenuOrLearnPress (const juce::MouseEvent& press)
{
    // The right click is tested first, so the menu can still be opened in learn mode.
    if (IsRightClick (press))
    {
        ShowContextMenu();
        return true;
    }
    return HandleLearnClick();
}

bool BaseGuiControl::HighlightLessonStep (const LessonStepAddress& step)
{
    if (owner == nullptr || ! lessonHighlightEnabled || dataType == 0 || function == 0)
        return false;
    if (step.dataType != dataType || step.function != function)
        return false;
    // Indices are compared when both are set: 3 and 5 differ, while 3 and -1 match.
    if (index >= 0 && step.index >= 0 && index != step.index)
        return false;
    // A control that is not showing declines, which lets a later one with the same address take
    // the step.
    if (! owner->isShowing())
        return false;

    auto area = owner->getScreenBounds();
    const juce::Point<int> centre (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
    // For this address the area shrinks to its centre: 80 by 20 at (100, 50) becomes the point
    // (140, 60).
    if (dataType == DT_GLOBAL && function == DF_PROPERTIES)
        area = { centre.x, centre.y, 0, 0 };
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (area, centre);
    return true;
}

// The box has its bottom right corner at right and bottom and grows left and up to fit the text.
// Axis 0 uses the first L and H flags, any other value the second ones; R and A are shared by
// both.
void BaseGuiControl::DrawLearnBadge (juce::Graphics& g, int right, int bottom, const juce::String& prefix, int axis)
{
    if (! badgeShown || ! midiLearnAllowed)
        return;
    if (! (letterHFirst || letterHSecond || letterLFirst || letterLSecond || letterR || letterA))
        return;

    const auto previous = g.getCurrentFont();
    auto font = previous.boldened().withHeight (GetDrawingMetrics().fontHeights[0]);
    juce::String text = prefix;
    const bool l = axis == 0 ? letterLFirst : letterLSecond, h = axis == 0 ? letterHFirst : letterHSecond;
    // Letters follow the prefix in the order L, H, R, A: prefix "X" with L and R set gives "XLR".
    if (l) text << "L";
    if (h) text << "H";
    if (letterR) text << "R";
    if (letterA) text << "A";

    const int width = font.getStringWidth (text) + 2, height = (int) font.getHeight() + 1;
    const juce::Rectangle<int> box (right - width, bottom - height, width, height);
    const auto colour = GetDrawingPalette().GetRoles().learnBadge;
    g.setColour (colour.contrasting (0.8f));
    g.fillRect (box);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, box, juce::Justification::centred, false);
    // The caller gets its font back, but the current colour stays the badge's.
    g.setFont (previous);
}
