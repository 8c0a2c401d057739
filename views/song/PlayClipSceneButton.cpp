/*
 * Shows whether a scene is playing and lets a press start or stop it. SetScene binds the index and
 * makes a new ring, then UpdateState asks the server and shows either the running ring or the play
 * icon. A press sends its commands without touching the look, which changes when a play or stop
 * notification comes back.
 */
#include "views/song/PlayClipSceneButton.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"
#include "views/song/LaunchProgressFrames.h"

PlayClipSceneButton::PlayClipSceneButton (int newScene)
{
    SetImage (GetSchemeImage ("play_clip_icon.svg"));
    SetTarget (DT_CLIP_SCENE, DF_PLAY, newScene);
    SetMidiLearn (true, false);
    SetScene (newScene);
}

PlayClipSceneButton::~PlayClipSceneButton() = default;

void PlayClipSceneButton::SetScene (int newScene)
{
    // The null test lets the constructor's call through even if the index equals the field's first
    // value; otherwise no ring would exist for UpdateState to use.
    if (newScene == scene && meter != nullptr)
        return;
    scene = newScene;
    SetIndex (scene);
    // The ring reads its scene by index, so a re-targeted button gets a new one.
    meter = std::make_unique<CircularProgressMeter> (scene, &LaunchProgressFrames::GetProgressFrames(),
                                                     &LaunchProgressFrames::GetEndFrames());
    addChildComponent (*meter);
    // Both calls need the new ring: one places it, the other starts or stops it.
    resized();
    UpdateState();
}

void PlayClipSceneButton::UpdateState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool playing = CallServerDirect (DT_CLIP_SCENE, DF_PLAY, ServerValue::FromInt (scene)).GetBool();
    if (playing)
    {
        meter->Start();
        // An empty image keeps the play icon from showing along with the ring.
        SetImage ({});
    }
    else
    {
        meter->Stop();
        SetImage (GetSchemeImage ("play_clip_icon.svg"));
    }
}

void PlayClipSceneButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = ServerValue::FromInt (scene);
    // Sent before the button test, so a right click selects the scene too before its menu opens.
    CallServer (DT_CLIP_SCENE, DF_SELECT, index);
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    // Asked at the press rather than remembered, so the choice between play and stop follows the
    // server's present state.
    const bool playing = CallServerDirect (DT_CLIP_SCENE, DF_PLAY, index).GetBool();
    CallServer (DT_CLIP_SCENE, playing ? DF_STOP : DF_PLAY, index, ServerValue::FromBool (true));
}

void PlayClipSceneButton::resized()
{
    if (meter == nullptr)
        return;
    const int size = LaunchProgressFrames::GetFrameSize();
    meter->setBounds ((getWidth() - size) / 2, (getHeight() - size) / 2, size, size);
}

void PlayClipSceneButton::ServerValueChanged (const ServerNotification& n)
{
    // A negative index means no scene is bound, so there is nothing to ask for.
    if (scene < 0)
        return;
    if ((n.target == DT_SONG || n.target == DT_CLIP_PATTERN || n.target == DT_CLIP_SCENE)
        && (n.function == DF_PLAY || n.function == DF_STOP || n.function == DF_SHOW_TRACKS))
        UpdateState();
}
