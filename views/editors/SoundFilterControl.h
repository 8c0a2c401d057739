#pragma once

#include "views/editors/PluginCategoryGridControl.h"

/** The category grid of the shown sound kind over the genre grid. Message thread. */
class SoundFilterControl : public juce::Component
{
public:
    explicit SoundFilterControl (PluginRowListener* listener);

    void SetCategoryType (int dataType) noexcept { categoryDataType = dataType; }
    /** Sets both grids' types and reads them from the server. */
    void Refresh();
    /** Reads both grids again with their current types. */
    void Rebuild();
    void SetGenresVisible (bool visible);

    PluginCategoryGridControl& GetCategoryGrid() noexcept { return categories; }
    PluginCategoryGridControl& GetGenreGrid() noexcept { return genres; }

    void resized() override;

private:
    void FitSize();

    PluginCategoryGridControl categories, genres;
    int categoryDataType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFilterControl)
};
