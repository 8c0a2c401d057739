/*
 * Draws launch progress as frames picked from two image strips. While the meter is started, a
 * timer reads the selected song under the server lock, turns beats into a fraction of a length and
 * stores it in progress and endPosition. Painting maps those fractions to frame numbers and
 * doesn't touch the song. Pulsing rides on the same timer, so it moves only between Start and
 * Stop.
 */
#include "ui/CircularProgressMeter.h"

#include "model/ClipPatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
SongData* SelectedSong()
{
    return GetSong (-1);   // -1: the selected song
}
}

CircularProgressMeter::CircularProgressMeter (int track, int column, const Frames* progressStrip, const Frames* endStrip)
    : progressFrames (progressStrip), endFrames (endStrip), kind (DT_CLIP_PATTERN), trackIndex (track), clipColumn (column)
{
    // The meter lies over a button, so mouse clicks must pass through to what is beneath.
    setInterceptsMouseClicks (false, false);
}

CircularProgressMeter::CircularProgressMeter (int scene, const Frames* progressStrip, const Frames* endStrip)
    : progressFrames (progressStrip), endFrames (endStrip), kind (DT_CLIP_SCENE), sceneIndex (scene)
{
    setInterceptsMouseClicks (false, false);
}

void CircularProgressMeter::Start()
{
    setVisible (true);
    if (! isTimerRunning())
    {
        // Updates at once, so the ring doesn't show an old position for the first 50 ms.
        timerCallback();
        startTimer (updateMs);
    }
}

void CircularProgressMeter::Stop()
{
    pulsing = false;
    phase = 1.0f;
    setVisible (false);
    stopTimer();
}

void CircularProgressMeter::StartPulsing() { pulsing = true; phase = 1.0f; }
void CircularProgressMeter::StopPulsing()  { pulsing = false; phase = 1.0f; }

void CircularProgressMeter::timerCallback()
{
    if (kind == DT_CLIP_PATTERN)
        UpdateClip();
    else
        UpdateScene();

    if (pulsing)
    {
        phase -= 0.1f;
        if (phase < -1.0f)
            phase = 1.0f;
        repaint();
    }
}

// Leaves the last values standing when the song, track or clip is missing, or the clip is neither
// playing nor queued to start.
void CircularProgressMeter::UpdateClip()
{
    // The engine moves the launch flags and positions block by block, under the server lock.
    const ScopedServerLock sl;
    auto* song = SelectedSong();
    auto* track = song != nullptr ? song->GetTrack (trackIndex) : nullptr;
    auto* clip = track != nullptr ? track->GetClipPattern (clipColumn) : nullptr;
    if (clip == nullptr || ! (clip->IsPlaying() || clip->IsStartQueued()))
        return;

    double length = clip->GetLoopLength();
    double done = 0.0;
    const bool queuedStart = ! clip->IsPlaying() && clip->IsStartQueued();
    if (clip->IsPlaying())
    {
        // Progress counts from the loop start when looping and from the play start otherwise.
        const double origin = clip->GetLoop() ? clip->GetLoopStartBeat() : clip->GetLoopPlayStart();
        done = clip->GetPlayPosition() - origin;
        // A frozen clip can stand before its loop start, which would make the distance negative.
        // Looping from beat 4 over 8 beats, position 2 gives -2 + 8 = 6, so the ring shows 0.75.
        if (clip->IsFrozen() && clip->GetPlayPosition() < clip->GetLoopStartBeat())
            done += length;
    }
    else if (queuedStart)
    {
        length = song->GetLaunchLength();
        // Counts down to the launch: with a launch length of 4, a start at beat 16 and the song at
        // 13, 3 beats remain, done is 1 and the ring is a quarter full.
        done = length - (clip->GetStartBeat() - song->GetPlayPosition());
    }

    // Protects the divisions and fmod below from a zero length.
    if (length > 0.0)
    {
        const double p = juce::jlimit (0.0, 1.0, done / length);
        if (queuedStart && p == 1.0)
            progress = 0.0;   // the start is reached: the ring empties for the playing clip
        else if (p != progress)
        {
            progress = p;
            repaint();
        }

        if (clip->IsStopQueued())
        {
            // The end mark is where the clip's length falls within a loop pass: length 10 over a
            // loop of 4 leaves 2, so 0.5. An exact multiple leaves 0, which means the end of a
            // full pass and is turned into 1.0.
            double rest = std::fmod (clip->GetLength(), length);
            if (std::abs (rest) < 1e-16)
                rest = length;
            endPosition = juce::jlimit (0.0, 1.0, rest / length);
        }
        else
            endPosition = 1.0;
    }
}

void CircularProgressMeter::UpdateScene()
{
    const ScopedServerLock sl;
    auto* song = SelectedSong();
    // Another scene is playing, so this meter keeps its last progress.
    if (song == nullptr || song->GetPlayingScene() != sceneIndex)
        return;
    const double p = song->GetSceneProgress();
    if (p != progress)
    {
        progress = p;
        repaint();
    }
}

int CircularProgressMeter::FrameFor (int n, double position)
{
    if (n <= 0)
        return -1;   // the framework's limit asserts on the inverted range of an empty strip
    // For 20 frames, 0.5 gives frame 10; 1.0 would give 20 and is held at the last frame, 19.
    return juce::jlimit (0, n - 1, (int) (n * position));
}

float CircularProgressMeter::GetOpacity() const noexcept
{
    // The floor of 0.3 keeps a pulsing ring visible: a phase of 0.1 is drawn at 0.3, one of -0.8
    // at 0.8.
    return juce::jlimit (0.3f, 1.0f, std::abs (phase));
}

int CircularProgressMeter::GetProgressFrame() const noexcept
{
    return FrameFor (progressFrames != nullptr ? progressFrames->size() : 0, progress);
}

int CircularProgressMeter::GetEndFrame() const noexcept
{
    const int m = endFrames != nullptr ? endFrames->size() : 0;
    // A full end position selects the first frame of the end strip instead of the last.
    if (m > 0 && endPosition >= 1.0)
        return 0;
    return FrameFor (m, endPosition);
}

void CircularProgressMeter::paint (juce::Graphics& g)
{
    // Clip progress is limited to 0 and above, so a negative value can only come from a scene; it
    // hides the ring.
    if (progress < 0.0)
        return;
    g.setOpacity (GetOpacity());
    // A frame number of 0 or more also proves that the strip pointer is set and the strip isn't
    // empty.
    if (const int frame = GetProgressFrame(); frame >= 0)
        g.drawImageAt (progressFrames->getReference (frame), 0, 0);
    if (const int frame = GetEndFrame(); frame >= 0)
        g.drawImageAt (endFrames->getReference (frame), 0, 0);
}
