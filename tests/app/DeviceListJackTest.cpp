// The audio device list over JUCE's own device types, with a JACK server of the test's own
// (a dummy backend the ctest fixture starts): the engine's types are offered in its order, each
// scanned by a type of the list's own, and the engine's device is left alone.

#include "tests/ui/UiHarness.h"

#include "engine/gui/AudioDeviceLists.h"
#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "ui/DropDownListBox.h"

#include <optional>
#include <string>

namespace
{
/** The device types the list may offer, for the test's scope. */
class ScopedDeviceTypes
{
public:
    explicit ScopedDeviceTypes (const char* types)
    {
        if (const auto* saved = std::getenv (AudioInterfaceProcessor::deviceTypesVariable))
            previous = saved;
        ::setenv (AudioInterfaceProcessor::deviceTypesVariable, types, 1);
    }
    ~ScopedDeviceTypes()
    {
        if (previous.has_value())
            ::setenv (AudioInterfaceProcessor::deviceTypesVariable, previous->c_str(), 1);
        else
            ::unsetenv (AudioInterfaceProcessor::deviceTypesVariable);
    }

private:
    std::optional<std::string> previous;
};
}

TEST (DeviceListOverJack, TheJackServersDeviceComesBeforeTheOfflineOneAndTheServersDeviceIsSelected)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isEmpty())
        << "the ctest fixture names the test's own JACK server";
    UiHarness ui;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    const ScopedDeviceTypes types ("ALSA,JACK,Offline");
    ui.Run ([&] {
        auto* before = ui.GetServer().GetServer().GetAudioEngine()->GetCurrentDevice();
        auto list = CreateAudioDeviceList ("Audio Device");
        juce::StringArray items;
        for (int i = 0; i < list->GetNumItems(); ++i)
            items.add (list->GetItemText (i));
        const int jack = items.indexOf ("system"), offline = items.indexOf ("Offline Audio Device");
        EXPECT_GE (jack, 0) << items.joinIntoString (", ");
        EXPECT_GT (offline, jack) << "in the order the engine creates the types";
        EXPECT_EQ (items[items.size() - 1], "No Audio Device Selected");
        EXPECT_EQ (list->GetSelectedText(), "Offline Audio Device") << "the server's device";
        EXPECT_EQ (list->getName(), "Audio Device");
        EXPECT_EQ (ui.GetServer().GetServer().GetAudioEngine()->GetCurrentDevice(), before) << "listing opens nothing";
        EXPECT_TRUE (before->isPlaying());

        GetOptions().audio_device_name = "system";
        EXPECT_EQ (CreateAudioDeviceList ({})->GetSelectedText(), "system");
        GetOptions().audio_device_name = "Gone";
        auto none = CreateAudioDeviceList ({});
        EXPECT_EQ (none->GetSelectedIndex(), none->GetNumItems() - 1) << "a device not present leaves the last entry";
    });
}
