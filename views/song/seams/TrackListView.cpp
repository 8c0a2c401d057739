#include "views/song/seams/TrackListView.h"

// The scene drag is the track list view's; the stand-in starts none.
void TrackListView::DragScene (const juce::MouseEvent&, ClipSceneControl&) {}
void TrackListView::DropScene (const juce::MouseEvent&, ClipSceneControl&) {}
