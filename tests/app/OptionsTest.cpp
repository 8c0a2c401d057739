/*
 * Checks how options.xml is read into the program's options record and how the record is written
 * back. The load tests put a file into the user folder, either a copied fixture or text made on
 * the spot, call LoadOptions and compare fields of the record. That record is shared by the whole
 * program and keeps a value the file does not mention, so a loop over several files resets it
 * before each load. The way back is checked by comparing the record's XML before and after a save
 * and reload, or by parsing the saved file.
 */
#include "AppTestFixture.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "platform/SettingsStore.h"

#include <functional>

namespace
{
// Writes the record into an XML tree in memory, which lets a test compare or inspect what a save
// would contain without touching the disk. The root element is made here because WriteOptionsXml
// only fills the one it is given.
juce::String optionsXmlText()
{
    juce::XmlElement root ("g_options");
    WriteOptionsXml (&root);
    return root.toString();
}
} // namespace

class OptionsFiles : public LibraryFixture
{
protected:
    // Puts the fixture under the name LoadOptions reads, replacing the file of an earlier case. It
    // does not reset the record; callers that load several files do so themselves first.
    void LoadFixture (const juce::String& name)
    {
        ASSERT_TRUE (Fixture ("options/" + name).copyFileTo (UserFolder().getChildFile ("options.xml")));
        LoadOptions();
    }
};

// Pairs a fixture with the check that runs on the record after loading it.
struct OptionsCase
{
    const char* fixture;
    std::function<void (OptionsData&)> check;
};

TEST_F (OptionsFiles, FixturesLoadIntoTheRecord)
{
    const OptionsCase cases[] = {
        { "complete.xml", [] (OptionsData& o)
          {
              EXPECT_TRUE (o.render_test_mode);
              EXPECT_FALSE (o.autosave_song);
              EXPECT_EQ (o.autosave_interval_time, 7);
              EXPECT_EQ (o.kiosk_reset_time, 3);
              EXPECT_FALSE (o.maximize_thread_use);
              EXPECT_FALSE (o.allow_beat_slicing);
              EXPECT_EQ (o.wave_scroller_samples_per_peak, 256);
              EXPECT_EQ (o.internal_import_directory.Get(), "/data/import");
              EXPECT_EQ (o.uid, 48213);
              EXPECT_EQ (o.device_name.Get(), "Studio PC");
              EXPECT_EQ (o.max_transfer_threads, 2);
              EXPECT_EQ (o.splash_screen_duration, 1500);
              EXPECT_DOUBLE_EQ (o.joystick_width, 2.5);
              EXPECT_EQ (o.corner_size, 3);
              EXPECT_DOUBLE_EQ (o.control_gradient_amount, 0.2);
              EXPECT_TRUE (o.song_auto_play == false) << "song_auto_play is written, never read";
              EXPECT_FALSE (o.load_plugins_into_separate_process) << "no 32-bit container program next to the tests";
              EXPECT_EQ (o.GetWindowBounds(), juce::Rectangle<int> (100, 50, 1280, 800));
              EXPECT_TRUE (o.ui_scale_set);
              EXPECT_DOUBLE_EQ (o.ui_scale, 1.25);
              EXPECT_DOUBLE_EQ (o.control_width_to_height_ratio, 2.0);
              EXPECT_EQ (o.read_audio_buffer_size, 65536);
              EXPECT_EQ (o.audio_device_name.Get(), "USB Audio Interface");
              EXPECT_EQ (o.input_channel_low, 2);
              EXPECT_EQ (o.input_channel_high, 3);
              // Both ends of a channel range belong to it: 2 to 3 is two channels.
              EXPECT_EQ (GetInputChannelCount(), 2);
              EXPECT_EQ (o.audio_recording_latency_samples, 128);
              EXPECT_EQ (o.audio_device_buffer_size, 256);
              EXPECT_EQ (o.midi_input_device_names.Get (0), "Keystation 49");
              // The slots keep their positions. An empty one in the middle stays empty, and the
              // name after it does not move up.
              EXPECT_EQ (o.midi_input_device_names.Get (1), "");
              EXPECT_EQ (o.midi_input_device_names.Get (2), "Pads");
              EXPECT_EQ (o.midi_output_device_names.Get (1), "Synth Out");
              EXPECT_TRUE (o.invert_sustain);
              EXPECT_TRUE (o.listen_to_midi_beat_clock);
              EXPECT_FALSE (o.listen_to_midi_song_position);
              EXPECT_FALSE (o.block_expression);
              EXPECT_TRUE (o.output_input_ccs);
              EXPECT_EQ (o.vst_scan_directories.Get (0), "/usr/lib/vst");
              EXPECT_EQ (o.vst_scan_directories.Get (2), "");
              EXPECT_EQ (o.low_range, 24);
              EXPECT_EQ (o.high_range, 108);
              EXPECT_TRUE (o.use_song_loop_points_as_record_points);
              EXPECT_FALSE (o.pre_roll);
              EXPECT_TRUE (o.metronome_active_on_play);
              EXPECT_DOUBLE_EQ (o.metronome_volume, 0.5);
              EXPECT_FALSE (o.quantize_on_record);
              EXPECT_DOUBLE_EQ (o.quantize_on_record_grid_size, 0.125);
              EXPECT_DOUBLE_EQ (o.height_ratio, 0.5);
              EXPECT_DOUBLE_EQ (o.width_ratio, 0.8);
          } },
        { "sections-missing.xml", [] (OptionsData& o)
          {
              EXPECT_TRUE (o.tooltips);
              EXPECT_EQ (o.autosave_interval_time, 2) << "an element without text keeps the value";
              EXPECT_FALSE (o.ui_scale_set);
              EXPECT_EQ (o.audio_device_name.Get(), "Test Output") << "no device named: the low-latency driver's first output";
              EXPECT_EQ (o.output_channel_high, 1);
              // A present midi section sets each flag by presence, defaults notwithstanding.
              EXPECT_TRUE (o.block_expression);
              EXPECT_FALSE (o.listen_to_midi_beat_clock);
              EXPECT_FALSE (o.listen_to_midi_song_position);
              EXPECT_EQ (o.low_range, 36);
              EXPECT_TRUE (o.pre_roll);
          } },
        { "out-of-range.xml", [] (OptionsData& o)
          {
              EXPECT_EQ (o.autosave_interval_time, 1);
              EXPECT_EQ (o.kiosk_reset_time, 1);
              EXPECT_EQ (o.max_transfer_threads, 4);
              EXPECT_EQ (o.splash_screen_duration, 5000);
              EXPECT_DOUBLE_EQ (o.joystick_width, 3.0);
              EXPECT_DOUBLE_EQ (o.joystick_dead_space, 0.0);
              EXPECT_EQ (o.corner_size, 4);
              EXPECT_EQ (o.animation_fade_in_out_time, 1000);
              EXPECT_DOUBLE_EQ (o.fade_in_start_alpha, 1.0);
              EXPECT_DOUBLE_EQ (o.control_gradient_amount, 0.0);
              EXPECT_EQ (o.uid, 0);
              EXPECT_EQ (o.startup_set.Get(), "") << "only an existing absolute file counts";
              // 0.5 is the lower bound of the scale; the rounding test below reaches it from 0.3.
              EXPECT_DOUBLE_EQ (o.ui_scale, 0.5);
              EXPECT_DOUBLE_EQ (o.control_width_to_height_ratio, 2.5);
              EXPECT_EQ (o.read_audio_buffer_size, 128000);
              EXPECT_DOUBLE_EQ (o.height_ratio, 0.1);
              EXPECT_DOUBLE_EQ (o.quantize_on_record_grid_size, 0.5) << "the older attribute is read";
          } },
        { "legacy-channels.xml", [] (OptionsData& o)
          {
              EXPECT_EQ (o.audio_device_name.Get(), "FireBox ASIO Driver");
              EXPECT_EQ (o.input_channel_low, 2);
              EXPECT_EQ (o.input_channel_high, 4);
              EXPECT_EQ (o.output_channel_low, 0);
              EXPECT_EQ (o.output_channel_high, 1);
          } },
        { "not-xml.xml", [] (OptionsData& o)
          {
              // With the defaults in force `tooltips` is false, while sections-missing.xml turns
              // it on. So false here fits a file from which nothing was taken.
              EXPECT_FALSE (o.tooltips);
              EXPECT_EQ (o.width, 1024);
          } },
        { "wrong-root.xml", [] (OptionsData& o)
          {
              EXPECT_FALSE (o.tooltips);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        // Every case starts from the defaults. Otherwise sections-missing.xml, which expects an
        // autosave interval of 2, would still see the 7 left by complete.xml. The library folders
        // are then set up again under the test's own root.
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        LoadFixture (c.fixture);
        c.check (GetOptions());
    }
}

// Saving must lose nothing of what loading accepted. The comparison covers the keys the writer
// puts out; those that are read but never written lie outside it.
TEST_F (OptionsFiles, SaveWritesBackWhatASecondLoadReadsTheSame)
{
    for (auto* fixture : { "complete.xml", "sections-missing.xml", "out-of-range.xml", "legacy-channels.xml" })
    {
        SCOPED_TRACE (fixture);
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        LoadFixture (fixture);
        // Taken after the load, so values out of range have already been corrected. The corrected
        // values are what must survive the second round.
        const auto first = optionsXmlText();
        SaveOptions();

        // The record is reset between saving and loading, so that equal text can come only from
        // the file and not from values still in memory.
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        LoadOptions();
        EXPECT_EQ (optionsXmlText(), first);
    }
}

TEST_F (OptionsFiles, ADamagedFileIsKeptAndTheProgramStartsOnDefaults)
{
    const auto options = UserFolder().getChildFile ("options.xml");
    const auto damaged = UserFolder().getChildFile ("options.xml.damaged");

    // Text that is not XML is copied aside unchanged, so whatever the user had in it can still be
    // recovered.
    LoadFixture ("not-xml.xml");
    ASSERT_TRUE (damaged.existsAsFile());
    EXPECT_EQ (damaged.loadFileAsString(), Fixture ("options/not-xml.xml").loadFileAsString());

    // The next save replaces options.xml but the damaged copy stays; a second damage gets its own copy.
    SaveOptions();
    EXPECT_TRUE (juce::parseXML (options) != nullptr);
    EXPECT_TRUE (damaged.existsAsFile());

    // This file is well-formed XML, but a root element of another name counts as damage as well.
    LoadFixture ("wrong-root.xml");
    // The pattern finds the first copy and any later one with a longer name. Two matches, together
    // with the unchanged text of the first copy, show that the second damage did not overwrite it.
    EXPECT_EQ (UserFolder().findChildFiles (juce::File::findFiles, false, "options.xml.damaged*").size(), 2);
    EXPECT_EQ (damaged.loadFileAsString(), Fixture ("options/not-xml.xml").loadFileAsString());
}

TEST_F (OptionsFiles, UiScaleIsRoundedAndWrittenOnlyWhenSet)
{
    struct Case { const char* attribute; double expected; };
    // The scale is kept to two decimals: 1.234 becomes 1.23 and 1.235 goes up to 1.24. 0.3 lies
    // below the smallest scale and is raised to 0.5, while 2 stays as it is.
    const Case cases[] = { { "0.3", 0.5 }, { "1.234", 1.23 }, { "1.235", 1.24 }, { "2", 2.0 } };

    for (const auto& c : cases)
    {
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        UserFolder().getChildFile ("options.xml").replaceWithText (
            juce::String ("<g_options><window ui_scale=\"") + c.attribute + "\"/></g_options>");
        LoadOptions();
        // Compared with a tolerance, because decimals such as 1.23 have no exact binary form.
        EXPECT_NEAR (GetOptions().ui_scale, c.expected, 1e-12) << c.attribute;
    }

    // On defaults no scale has been set, so the attribute must be left out altogether and not
    // written with its default value.
    GetOptions().SetDefaults();
    auto xml = juce::parseXML (optionsXmlText());
    ASSERT_NE (xml, nullptr);
    auto* window = xml->getChildByName ("window");
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->hasAttribute ("ui_scale"));
    EXPECT_FALSE (window->hasAttribute ("control_width_to_height_ratio"));

    // The flag decides whether the scale is written at all, so a new value needs it set too. The
    // text has two fixed decimals, hence "1.50".
    GetOptions().ui_scale_set = true;
    GetOptions().ui_scale = 1.5;
    xml = juce::parseXML (optionsXmlText());
    EXPECT_EQ (xml->getChildByName ("window")->getStringAttribute ("ui_scale"), "1.50");
}

TEST_F (OptionsFiles, WindowRuleAndTransferThreads)
{
    struct Case { const char* window; juce::Rectangle<int> bounds; bool fullScreen, fullWindow; };
    // The first two cases end on the same bounds. The margin of 20 is taken from each side of the
    // 1920 by 1040 area: 1920 - 40 = 1880 and 1040 - 40 = 1000, even where the file says 1080.
    // Without a maximize button nothing is shrunk. A full-screen flag overrides the stored 10 by
    // 10 window, and the ordinary rectangle in the last case comes back untouched.
    const Case cases[] = {
        // Bounds equal to the total area come back as full screen, shrunk by 20 pixels when maximisable.
        { R"(x="0" y="0" width="1920" height="1080")", { 20, 20, 1880, 1000 }, true, false },
        { R"(x="0" y="0" width="1920" height="1040")", { 20, 20, 1880, 1000 }, false, true },
        { R"(x="0" y="0" width="1920" height="1040" show_maximize="0")", { 0, 0, 1920, 1040 }, false, true },
        { R"(full_screen="1" x="5" y="5" width="10" height="10" show_maximize="0")", { 0, 0, 1920, 1080 }, true, false },
        // With every window permission off the window is full screen whatever the file says.
        { R"(x="5" y="5" width="300" height="200" show_minimize="0" show_maximize="0" show_window_resize="0" allow_window_move="0")",
          { 0, 0, 1920, 1080 }, true, false },
        { R"(x="5" y="6" width="300" height="200")", { 5, 6, 300, 200 }, false, false },
    };

    for (const auto& c : cases)
    {
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        UserFolder().getChildFile ("options.xml").replaceWithText (juce::String ("<g_options><window ") + c.window + "/></g_options>");
        LoadOptions();
        EXPECT_EQ (GetOptions().GetWindowBounds(), c.bounds) << c.window;
        EXPECT_EQ (GetOptions().full_screen.load(), c.fullScreen) << c.window;
        EXPECT_EQ (GetOptions().full_window.load(), c.fullWindow) << c.window;
    }

    // 0 does not count as a low number here: it gives 4, the same as the too large 9, while the
    // negative -3 is raised to 1.
    for (auto [text, expected] : { std::pair { "0", 4 }, { "9", 4 }, { "-3", 1 }, { "3", 3 } })
    {
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        UserFolder().getChildFile ("options.xml").replaceWithText (
            juce::String ("<g_options><general><max_transfer_threads>") + text + "</max_transfer_threads></general></g_options>");
        LoadOptions();
        EXPECT_EQ (GetOptions().max_transfer_threads, expected) << text;
    }
}

TEST_F (OptionsFiles, WriterTakesTheMainWindowsBoundsAndStoresTheLibraryRoot)
{
    // While a query is installed, the writer takes the bounds from it and not from the record. It
    // is removed straight after the save, because it would otherwise answer for later tests too.
    SetMainWindowStateQuery ([] { return MainWindowState { true, false, false, { 40, 30, 800, 600 } }; });
    SaveOptions();
    SetMainWindowStateQuery ({});

    auto xml = juce::parseXML (UserFolder().getChildFile ("options.xml"));
    ASSERT_NE (xml, nullptr);
    auto* window = xml->getChildByName ("window");
    EXPECT_EQ (window->getIntAttribute ("x"), 40);
    EXPECT_EQ (window->getIntAttribute ("width"), 800);
    EXPECT_EQ (window->getIntAttribute ("full_screen"), 0);

    // The general section lists its keys in order; read-only keys are not written.
    auto* general = xml->getChildByName ("general");
    ASSERT_NE (general, nullptr);
    EXPECT_EQ (general->getChildElement (0)->getTagName(), "render_test_mode");
    // These two keys are honoured when a file contains them, but a save drops them.
    // `song_auto_play` below is the reverse: written, though a load ignores it.
    EXPECT_EQ (general->getChildByName ("allow_beat_slicing"), nullptr);
    EXPECT_EQ (general->getChildByName ("internal_import_directory"), nullptr);
    EXPECT_NE (general->getChildByName ("song_auto_play"), nullptr);

    // SaveOptions also records the library root in the settings store, apart from options.xml.
    EXPECT_EQ (SettingsStore::GetValue (SettingsPaths::userLibrary), root.getFullPathName());
}
