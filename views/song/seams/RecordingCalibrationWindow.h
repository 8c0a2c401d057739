#pragma once

#include "ui/CommonDialog.h"

// Stands in for the recording-latency calibration until its own class lands.
class RecordingCalibrationWindow : public OkDialog
{
public:
    RecordingCalibrationWindow() : OkDialog ({}, "Calibrate Recording") { setName ("RecordingCalibrationWindow"); }
};
