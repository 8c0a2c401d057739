#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The grid, snap and viewport helpers of the time-based editors in their forms over the
    command server: a kind (DT_ id) names the object whose time signature, viewport and grid
    settings are asked for. Message thread (they call the server and read the scheme). */

/** 4 / denominator x numerator of the kind's time signature; 0 when the denominator is 0 or less. */
double GetBarLengthInBeats (int kind);

/** (VIEWPORT_END - VIEWPORT_START) / width; 0 for a width of 0 or less. */
double GetBeatsPerPixel (int kind, int width);

/** The grid that suits a zoom: a power of the base (odd bases stay, even ones become 2) just
    below the minimum span, a preferred grid when larger, triplet or binary fractions below one
    beat; a grid narrower than 15 pixels is widened once. */
double ComputeGridSizeForZoom (double beatsPerPixel, double preferredGrid, int base, bool triplets);

/** 0 for bpp <= 0; DT_SONG by zoom alone, other kinds with their GRID_SIZE and USE_TRIPLETS. */
double GetGridSizeForZoom (int kind, int index, double beatsPerPixel, int base);

/** The grid of the kind's current viewport at a width; 0 for a width below 1. */
double GetViewGridSize (int kind, int width);

/** The beat under a pixel, snapped to the grid when asked and the kind snaps; the grid used is
    written to gridOut when given. */
double DragBeatValue (int kind, int index, int pixel, int width, bool relative, double* gridOut, bool snap, bool nearest,
                      bool stepView);

/** The kind of an object's parent; other kinds map to themselves. */
int GetParentKind (int kind);

/** Moves the viewport by a drag of the first pointer only, clamped to the viewport's bounds. */
void DragViewport (int kind, const juce::MouseEvent& event, int width, double startAtDragBegin);
/** The drag distance form of DragViewport, for callers without a mouse event. */
void DragViewportBy (int kind, int sourceIndex, int dragDistanceX, int width, double startAtDragBegin);

/** Moves the selected pattern's note viewport by a vertical drag of the first pointer. */
void DragNoteViewport (int kind, const juce::MouseEvent& event, int height, int firstRowAtDragBegin);
void DragNoteViewportBy (int kind, int sourceIndex, int dragDistanceY, int height, int firstRowAtDragBegin);

/** Zooms about a pixel: the beat under it stays, the span is at least 0.125 beats. */
void ZoomViewportAt (int kind, int pixel, double zoom, int width, double startAtDragBegin, double endAtDragBegin);

/** The height of a track row in the current view of the song. */
int ComputeTrackHeight();

/** Switches between the clip view and the timeline view, closing the pattern editor first. */
void ToggleClipView();
