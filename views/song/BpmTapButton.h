#pragma once

#include "ui/ButtonControl.h"

/** "Tap BPM": each press is one tap of the song's tap tempo. Message thread. */
class BpmTapButton : public ButtonControl
{
public:
    BpmTapButton();
};
