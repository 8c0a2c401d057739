#pragma once

// Stand-in for the song model's swing preset list, replaced when the swing presets land.

class SwingPresetList
{
public:
    /** Reads the presets of the library's "Swing Presets" folder; here it only counts. */
    void Load() noexcept { ++loads; }

    int loads = 0;
};
