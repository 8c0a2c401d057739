#pragma once

#include "ui/ButtonControl.h"

/** A square "+" or "-" button that sends one zoom request (DF_ZOOM_IN or DF_ZOOM_OUT) to the
    data type its owner names. It starts as a zoom-in button without an address, which sends
    nothing. Message thread. */
class ZoomButton : public ButtonControl
{
public:
    ZoomButton();

    void SetZoomIn (int dataType);
    void SetZoomOut (int dataType);

private:
    void SetDirection (int dataType, int function, const char* image);
};
