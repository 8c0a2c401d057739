/*
 * Stacks two category grids and sizes itself to them; a type stored by SetCategoryType reaches its
 * grid only at the next Refresh.
 */
#include "views/editors/SoundFilterControl.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"

SoundFilterControl::SoundFilterControl (PluginRowListener* listener) : categories (listener), genres (listener)
{
    categories.SetColumns (2);
    genres.SetColumns (2);
    addAndMakeVisible (categories);
    addAndMakeVisible (genres);
}

void SoundFilterControl::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    categories.SetCategoryType (categoryDataType);
    categories.Rebuild();
    genres.SetTitle ("Genres");
    genres.SetCategoryType (DT_GENRE_SOUND_CATEGORY);
    genres.Rebuild();
    FitSize();
}

void SoundFilterControl::Rebuild()
{
    TB_ASSERT_MESSAGE_THREAD;
    categories.Rebuild();
    genres.Rebuild();
    FitSize();
    // setSize calls resized only when the total changes; if one grid grows by what the other
    // loses, the genres must still move.
    resized();
}

void SoundFilterControl::SetGenresVisible (bool visible)
{
    genres.setVisible (visible);
}

void SoundFilterControl::FitSize()
{
    // The genre grid's height counts even while that grid is hidden.
    setSize (categories.getWidth(), categories.getHeight() + genres.getHeight());
}

void SoundFilterControl::resized()
{
    categories.setTopLeftPosition (0, 0);
    genres.setTopLeftPosition (0, categories.getHeight());
}
