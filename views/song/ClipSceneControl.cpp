/*
 * Builds one clip scene header and keeps it in step with the server. The scene number drives
 * everything: the header and both of its buttons hold it, and the name, colour and follow lookups
 * ask the server with it at the moment they are needed. Presses and lesson menu choices go out as
 * server commands, and ServerValueChanged brings changes back into the label, the outline and the
 * buttons. Drags are passed on only when there is an owner.
 */
#include "views/song/ClipSceneControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "views/song/ClipLauncherLook.h"
#include "views/song/TrackListView.h"

ClipSceneControl::ClipSceneControl (TrackListView* listView, int newScene)
    : owner (listView), scene (newScene), menuButton (newScene), playButton (newScene)
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetOwnerComponent (this);
    // The target starts with index -1; SetScene later puts the scene number in through SetIndex.
    SetTarget (DT_CLIP_SCENE, DF_PROPERTIES, -1);
    nameLabel.setMinimumHorizontalScale (1.0f);
    // The label lets the mouse through, so a press or drag on the name reaches this component's
    // own handlers instead of stopping at the label.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (nameLabel);
    UpdateName();
    addAndMakeVisible (menuButton);
    addAndMakeVisible (playButton);
    // The header answers lesson steps for its buttons.
    RemoveLessonStepCallback (&menuButton);
    RemoveLessonStepCallback (&playButton);
}

void ClipSceneControl::SetScene (int newScene)
{
    // The number is held in several places, and all of them must change together. It is stored
    // first because UpdateName and paint read it.
    scene = newScene;
    menuButton.SetScene (scene);
    playButton.SetScene (scene);
    SetIndex (scene);
    UpdateName();
    repaint();
}

void ClipSceneControl::UpdateName()
{
    // A negative scene leaves the old text standing. The label is set without a notification
    // because the text comes from the server and is no edit.
    if (scene >= 0)
        nameLabel.setText (CallServerDirect (DT_CLIP_SCENE, DF_NAME, ServerValue::FromInt (scene)).GetString(),
                           juce::dontSendNotification);
}

void ClipSceneControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int b = m.border, t = m.labelHeight, f = m.controlHeight;
    nameLabel.setBounds (2 * b, b, getWidth() - 4 * b, t);
    menuButton.setBounds (0, nameLabel.getBottom(), getWidth() / 2, f);
    // Each button takes half the width, rounded down: a width of 101 gives 0 to 50 and 50 to 100,
    // with one pixel left over at the right.
    playButton.setBounds (getWidth() / 2, nameLabel.getBottom(), getWidth() / 2, f);
    UpdateName();
}

void ClipSceneControl::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& look = ClipLauncherLook::Get();
    const int b = m.border, t = m.labelHeight;
    const juce::Rectangle<int> inner (b, b, getWidth() - 2 * b, getHeight() - 2 * b);
    const auto index = ServerValue::FromInt (scene);
    const auto colour = CallServerDirect (DT_CLIP_SCENE, DF_COLOR, index).GetColour();

    ClipLauncherLook::DrawTitledPanel (g, inner, t, colour);
    if (CallServerDirect (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, index).GetBool())
        ClipLauncherLook::DrawOutline (g, inner, look.selection);
}

void ClipSceneControl::mouseDown (const juce::MouseEvent& event)
{
    // The selection is sent for either mouse button, and before the context menu is opened.
    JUCE_ASSERT_MESSAGE_THREAD
    CallServer (DT_CLIP_SCENE, DF_SELECT, ServerValue::FromInt (scene));
    if (IsRightClick (event))
        ShowContextMenu();
}

void ClipSceneControl::mouseDrag (const juce::MouseEvent& event)
{
    if (owner != nullptr)
        owner->DragScene (event, *this);
}

void ClipSceneControl::mouseUp (const juce::MouseEvent& event)
{
    if (owner != nullptr)
        owner->DropScene (event, *this);
}

void ClipSceneControl::ShowContextMenu()
{
    juce::PopupMenu menu;
    AddContextMenuItems (menu);
    // The lesson items follow the common ones and exist only in lesson editor mode. Their ids come
    // back through modalStateFinished, so they must not clash with ids the base class adds.
    if (GetOptions().lesson_editor_mode)
    {
        menu.addItem (columnLessonStepItem, "Add Lesson Step For Clip Scene Column");
        menu.addItem (allScenesLessonStepItem, "Add Lesson Step For All Clip Scenes");
    }
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeAtMouse);
}

void ClipSceneControl::modalStateFinished (int result)
{
    // The base class gets every result first. A dismissed menu gives 0, which matches neither id
    // below.
    BaseGuiControl::modalStateFinished (result);
    if (result == columnLessonStepItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_CLIP_SCENE), ServerValue::FromInt (DF_SELECT_ALL),
                    ServerValue::FromInt (scene));
    else if (result == allScenesLessonStepItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_CLIP_SCENE), ServerValue::FromInt (DF_LIST_SIZE));
}

bool ClipSceneControl::HighlightLessonStep (const LessonStepAddress& step)
{
    // The calls stop at the first one that returns true: the header itself, then the menu button,
    // then the play button.
    return BaseGuiControl::HighlightLessonStep (step) || menuButton.HighlightLessonStep (step)
        || playButton.HighlightLessonStep (step);
}

void ClipSceneControl::ServerValueChanged (const ServerNotification& n)
{
    // The buttons get every notification unfiltered and pick out their own. The scene index is not
    // compared below, so a name change in another scene only costs this header one more lookup.
    menuButton.ServerValueChanged (n);
    playButton.ServerValueChanged (n);
    if (n.target == DT_CLIP_SCENE && n.function == DF_NAME)
        UpdateName();
    else if (n.target == DT_CLIP_SCENE && n.function == DF_FOLLOW_PLAY_CURSOR)
        repaint();
}
