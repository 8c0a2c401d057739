#pragma once

// Stand-in for the built-in instruments' drum kit list, replaced when the drum kits land.

class DrumKitList
{
public:
    void LoadKits() noexcept { ++loads; }
    int loads = 0;
};
