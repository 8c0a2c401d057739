#pragma once

#include "server/ServerNotification.h"
#include "ui/ClickTests.h"
#include "ui/MultiTouchHandler.h"
#include "views/song/AutomationCurveRaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationCurveData;

/** A transparent layer over an editing surface that shows the selected curve of one automation
    set and edits its points: pick, select, move, remove, add a point, draw a line, lasso a beat
    range. It keeps no model data; every edit is a server call, and hit-tests run on the raster
    of the last paint. Message thread. */
class AutomationCurveEditor : public juce::Component, public MultiTouchHandler
{
public:
    enum class Mode { idle, rangeSelect, movePoints, drawLine };

    explicit AutomationCurveEditor (int curveType);

    /** Pattern curves, drum-sound curves or rack curves; other types keep the derived kinds. */
    void SetCurveType (int dataType);
    /** The track whose rack curves are shown. */
    void SetTrackIndex (int trackIndex);
    void UpdateGui (const ServerNotification& notification);

    int ValueToY (double p) const;
    double YToValue (int y) const;
    /** The point under a pixel on the last drawn raster; -1 for none. */
    int FindPointAt (int x, int y) const;

    int GetCurveType() const noexcept { return curveType; }
    int GetOwnerKind() const noexcept { return ownerKind; }
    int GetPointType() const noexcept { return pointType; }
    int GetTrackIndex() const noexcept { return trackIndex; }
    Mode GetMode() const noexcept { return mode; }
    int GetPickedPoint() const noexcept { return pickedPoint; }
    const AutomationCurveRaster& GetRaster() const noexcept { return raster; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    /** The shown set's selected curve and its index in the set; null when none. */
    AutomationCurveData* FindSelectedCurve (int& index) const;
    double BeatAt (int x) const;
    double SnappedBeatAt (int x) const;
    void ReadView();
    void EndGesture();

    int curveType = 0, ownerKind = 0, pointType = 0;
    int trackIndex = -1;
    Mode mode = Mode::idle;
    int pickedPoint = -1;
    bool pickedWasSelected = false;
    double rangeStart = 0.0, rangeEnd = 0.0;
    juce::Point<int> dragOffset;
    double viewStart = 0.0, viewEnd = 0.0;
    LastClickRecord lastClick;
    int margin = 0;
    bool painted = false;
    AutomationCurveRaster raster;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationCurveEditor)
};
