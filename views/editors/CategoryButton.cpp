/*
 * Puts a sound category on a toggle button that acts through the server: a press sends a
 * selection, and a fitting drop sends an add request. Both use the data type and index from
 * SetCategory, which therefore has to be called before the button is used. Drags are judged twice,
 * first by kind alone and at the drop by whether that kind fits the category.
 */
#include "views/editors/CategoryButton.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/TrackMenus.h"
#include "views/editors/PluginRowListener.h"

namespace
{
juce::StringArray DescriptionLines (const juce::var& description)
{
    return juce::StringArray::fromLines (description.toString());
}
}

CategoryButton::CategoryButton (const juce::String& name, PluginRowListener* rowListener)
    : ButtonControl (name), listener (rowListener)
{
    setClickingTogglesState (true);
}

// A sound joins plug-in or built-in categories of its own family, so "AUDIO_EFFECT_SOUND" on an
// instrument category gives 0. Genre categories accept whatever kind is passed.
int CategoryButton::GetDropListType (const juce::String& kind, int type) noexcept
{
    if (kind == "INSTRUMENT_SOUND" && (type == DT_INSTRUMENT_PLUGIN_CATEGORY || type == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY))
        return DT_INSTRUMENT_PLUGIN;
    if (kind == "AUDIO_EFFECT_SOUND" && (type == DT_AUDIO_EFFECT_PLUGIN_CATEGORY || type == DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY))
        return DT_AUDIO_EFFECT_PLUGIN;
    if (kind == "MIDI_EFFECT_SOUND" && (type == DT_MIDI_EFFECT_PLUGIN_CATEGORY || type == DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY))
        return DT_MIDI_EFFECT_PLUGIN;
    if (type == DT_GENRE_SOUND_CATEGORY)
        return DT_GENRE_SOUND_CATEGORY;
    return 0;
}

void CategoryButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    ButtonControl::mouseDown (event);
    // A right press on index 0 is not caught here and selects the category as a left press does.
    if (IsRightClick (event) && categoryIndex > 0)
    {
        ShowCategoryMenu (categoryDataType, categoryIndex);
        return;
    }
    // The audition is stopped before the selection changes; the listener may be null.
    if (listener != nullptr)
        listener->StopAudition();
    CallServer (categoryDataType, DF_SELECT, ServerValue::FromInt (categoryIndex));
}

bool CategoryButton::isInterestedInDragSource (const SourceDetails& details)
{
    static const juce::StringArray kinds { "INSTRUMENT_SOUND_CATEGORY", "AUDIO_EFFECT_SOUND_CATEGORY", "MIDI_EFFECT_SOUND_CATEGORY",
                                           "INSTRUMENT_SOUND", "AUDIO_EFFECT_SOUND", "MIDI_EFFECT_SOUND", "SOUND_SEARCH_RESULTS" };
    const auto lines = DescriptionLines (details.description);
    // The first line names the kind, and a description without a second line is refused.
    return lines.size() >= 2 && kinds.contains (lines[0]);
}

void CategoryButton::itemDropped (const SourceDetails& details)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto lines = DescriptionLines (details.description);
    // The dragged sound is the list's selected one (a row drags only while selected), which the
    // server adds when no item is named: its second value is an item's place in the list, so the
    // list's kind there would add whatever sound sits at that place.
    if (lines.size() >= 2 && categoryIndex > 0 && GetDropListType (lines[0], categoryDataType) != 0)
        CallServer (categoryDataType, DF_ADD_TO_LIST, ServerValue::FromInt (categoryIndex));
    CallServer (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SAVE);
}
