#pragma once

#include "app/SharedValues.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

/** The library's fixed sub-folders, in the order of the options record. */
enum class LibraryFolder : int
{
    Sets, Songs, Riffmason, Templates, Tracks, MIDIPatterns, AudioPatterns, Racks,
    SignalChainBanks, SignalChains, MidiEffects, Generators, AudioEffects, FXB, FXP,
    LiveControls, PluginDescriptions, Mixdowns, RecordedAudio, AudioSamples, Lessons,
    SwingPresets, DrumKits, PluginPresets, Keyboards, User,
    count
};

/** The folder name of a library sub-folder ("Templates" lies inside "Riffmason"). */
const char* GetLibraryFolderName (LibraryFolder folder) noexcept;

/** The program's one settings record, loaded from options.xml in the library's User folder.
    Fields are named by their option keys. Scalars are atomics and Strings are handed over
    under a lock, so any thread may read them; they are written on the message thread. */
class OptionsData
{
public:
    OptionsData();

    /** Every field back to its default; the library paths are cleared. */
    void SetDefaults();

    /** Makes root the library root and creates its sub-folders (see LibraryFolder). */
    void CreateLibraryFolders (const juce::String& root);

    juce::String GetLibraryFolderPath (LibraryFolder folder) const;

    // general
    std::atomic<bool> render_test_mode, lock_interface, autosave_song;
    std::atomic<int> autosave_interval_time;
    std::atomic<bool> kiosk_mode;
    std::atomic<int> kiosk_reset_time;
    std::atomic<bool> maximize_thread_use;
    SharedString user_import_audio_directory, startup_set;
    std::atomic<bool> tooltips, onscreen_qwerty, show_set_list, song_auto_play, sound_browser_on_startup,
        scan_plugins_on_startup, load_plugins_into_separate_process, dual_screen, use_delay_compensation,
        follow_play_cursor, play_notes_in_midi_editor, use_dev_registration_server, use_alienware_fx,
        show_midi_track_features;
    std::atomic<int> wave_scroller_samples_per_peak, clip_pattern_draw_mode, draw_mini_pattern_color;
    std::atomic<bool> allow_beat_slicing, use_open_gl;
    std::atomic<int> min_timeline_grid_pixel_size;
    std::atomic<bool> moved_demo_songs;
    std::atomic<int> download_content_method;
    std::atomic<bool> dont_show_post_purchase_message;
    SharedString internal_import_directory, internal_export_directory, store_import_directory, store_export_directory;
    std::atomic<int> uid;
    std::atomic<bool> u_ver, d_ver;
    SharedString device_name;
    std::atomic<int> max_transfer_threads, splash_screen_duration;
    std::atomic<bool> QVL30_tree_downloaded, displayed_user_account_dialog, lesson_editor_mode,
        show_midi_mode_info_dialog, show_tablet_main_menu;
    std::atomic<double> joystick_width, joystick_dead_space;
    std::atomic<int> corner_size, interface_color_mode, animation_fade_in_out_time;
    std::atomic<double> fade_in_start_alpha, control_gradient_amount;

    // window
    std::atomic<int> x, y, width, height;
    std::atomic<bool> show_minimize, show_maximize, show_window_resize, allow_window_move, full_screen, full_window;
    std::atomic<double> ui_scale, control_width_to_height_ratio;
    std::atomic<bool> ui_scale_set;

    // audio
    std::atomic<int> read_audio_buffer_size;
    SharedString audio_device_name;
    std::atomic<int> input_channel_low, input_channel_high, output_channel_low, output_channel_high,
        audio_recording_latency_samples, audio_device_buffer_size;

    // midi
    SharedStringList midi_input_device_names { 8 };
    SharedStringList midi_output_device_names { 2 };
    std::atomic<bool> invert_expression, invert_sustain, listen_to_midi_beat_clock, listen_to_midi_song_position,
        block_expression, output_input_notes, output_input_ccs;

    // plugins
    SharedStringList vst_scan_directories { 4 };

    // keyboard
    std::atomic<int> low_range, high_range;

    // sequencer
    std::atomic<bool> use_song_loop_points_as_record_points, pre_roll, metronome_active_on_play,
        metronome_active_on_record;
    std::atomic<double> metronome_volume;
    std::atomic<bool> quantize_on_record;
    std::atomic<double> quantize_on_record_grid_size;

    // onscreen_midi_keyboard
    std::atomic<double> height_ratio, width_ratio;

    // library part
    SharedString library_registry_path, library_root;
    SharedString library_folders[(int) LibraryFolder::count];

    juce::Rectangle<int> GetWindowBounds() const { return { x, y, width, height }; }
    void SetWindowBounds (juce::Rectangle<int> r) { x = r.getX(); y = r.getY(); width = r.getWidth(); height = r.getHeight(); }

    JUCE_DECLARE_NON_COPYABLE (OptionsData)
};

/** The global record. */
OptionsData& GetOptions();

/** Reads options.xml from the library's User folder into the record. A missing file keeps the
    defaults. A file that does not parse or has the wrong root also keeps them, and the damaged
    file is kept beside it as "options.xml.damaged" (numbered when that exists) so that a later
    save cannot cost the user the settings it still holds. */
void LoadOptions();

/** Appends the eight sections to a "g_options" element (nothing for null). */
void WriteOptionsXml (juce::XmlElement* root);

/** Writes the record to options.xml in the User folder through the safe XML save, then tells
    the save listener (if any) on the calling thread. */
void SaveOptions();

/** One listener told after every SaveOptions (tests watch the engine's saves through it);
    an empty function removes it. */
void SetOptionsSavedListener (std::function<void()> listener);

/** True when a plug-in scan folder is set and exists. */
bool AnyPluginFolderExists();

/** input_channel_high − input_channel_low + 1. */
int GetInputChannelCount();

/** What the options writer needs of the main window; the main window installs the query. */
struct MainWindowState
{
    bool exists = false;
    bool desktopHasKioskComponent = false;
    bool isFullScreen = false;
    juce::Rectangle<int> bounds;
};

void SetMainWindowStateQuery (std::function<MainWindowState()> query);

/** The main window's state as its query reports it (nothing exists without a query). */
MainWindowState QueryMainWindowState();

/** The first output device of the low-latency driver kind, used when no device is named.
    On Linux the role of the ASIO driver kind falls to JACK. The finder is replaceable for tests. */
void SetDefaultAudioDeviceFinder (std::function<juce::String()> finder);
juce::String FindFirstLowLatencyOutputDevice();

/** Called after the options were read, with interface_color_mode (the window scheme switches). */
void SetColourModeListener (std::function<void (int)> listener);
