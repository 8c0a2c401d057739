/*
 * Forwards drags and releases to the track list, passing the control along so the list can ask for
 * its scene.
 */
#include "views/song/seams/ClipSceneControl.h"

#include "views/song/TrackListView.h"

ClipSceneControl::ClipSceneControl (TrackListView& trackList, int sceneIndex) : owner (trackList), scene (sceneIndex) {}

void ClipSceneControl::mouseDrag (const juce::MouseEvent& event) { owner.DragScene (event, *this); }
void ClipSceneControl::mouseUp (const juce::MouseEvent& event) { owner.EndSceneDrag (event, *this); }
