/*
 * Holds the program's options in one process-wide object and moves them between that object and an
 * XML file. Loading walks the sections of the root element and hands each known one to its reader;
 * saving builds a new root with one writer per section. Defaults are set when the object is
 * constructed, so whatever a file leaves out keeps the value it had. The simple options are driven
 * by one table that reader and writer share, while window, audio and MIDI have their own rules.
 * Other parts plug in through hooks behind a single lock and are called only after that lock is
 * released.
 */
#include "app/OptionsData.h"

#include "app/AppState.h"
#include "app/BuildInfo.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/XmlFileHelpers.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <variant>

namespace
{
//==============================================================================
// The section "general": one text element per key, written in this order.

using BoolField = std::atomic<bool> OptionsData::*;
using IntField = std::atomic<int> OptionsData::*;
using DoubleField = std::atomic<double> OptionsData::*;
using StringField = SharedString OptionsData::*;

// readWrite goes both ways. writeOnly is skipped by readGeneral, so a stored value never overrides
// the one in memory. readOnly is taken from the file but left out of the next save, which removes
// it from the file. writeWhenNotEmpty is read normally, but an empty text gets no element at all.
enum class Io { readWrite, writeOnly, readOnly, writeWhenNotEmpty };

// One row ties an element name to a member of OptionsData. The type held in the variant decides
// how the text is converted, so a row needs no code of its own in readGeneral or writeGeneral.
struct GeneralKey
{
    const char* key;
    std::variant<BoolField, IntField, DoubleField, StringField> field;
    Io io = Io::readWrite;
    // The rules run on reading only; writeGeneral stores the member as it stands. intRule is
    // looked at for int members and doubleRule for double members, so a rule put in the other slot
    // has no effect.
    int (*intRule) (int) = nullptr;
    double (*doubleRule) (double) = nullptr;
};

// Zero and negative minutes or counts become 1, so code that uses the value as an interval never
// gets zero from the file.
int atLeastOne (int v)               { return juce::jmax (1, v); }
// Zero stands for "not chosen" and gives the default of 4. Other values are limited: -3 becomes 1
// and 9 becomes 4.
int transferThreads (int v)          { return v == 0 ? 4 : juce::jlimit (1, 4, v); }
// Zero is replaced by the same 5000 that SetDefaults uses, so the two numbers belong together.
int splashDuration (int v)           { return v == 0 ? 5000 : v; }
// Limits the upper end only: 7 becomes 4, while 2 stays 2.
int cornerSize (int v)               { return juce::jmin (4, v); }
int fadeTime (int v)                 { return juce::jlimit (0, 1000, v); }
// Text that is not a number reads as 0.0 in JUCE, so for this option it ends up at the lower limit
// of 1.5 and not at the default of 2.0.
double joystickWidth (double v)      { return juce::jlimit (1.5, 3.0, v); }
double joystickDeadSpace (double v)  { return juce::jlimit (0.0, 0.75, v); }
double unitRange (double v)          { return juce::jlimit (0.0, 1.0, v); }

// The reader looks up each row by name, so the order of elements in a file does not matter; only
// writing follows the table. A new option needs a row here and a default in SetDefaults. The
// fields are positional, which is why rows with a double rule pass nullptr for the int rule first.
const GeneralKey generalKeys[] = {
    { "render_test_mode", &OptionsData::render_test_mode },
    { "lock_interface", &OptionsData::lock_interface },
    { "autosave_song", &OptionsData::autosave_song },
    { "autosave_interval_time", &OptionsData::autosave_interval_time, Io::readWrite, atLeastOne },
    { "kiosk_mode", &OptionsData::kiosk_mode },
    { "kiosk_reset_time", &OptionsData::kiosk_reset_time, Io::readWrite, atLeastOne },
    { "maximize_thread_use", &OptionsData::maximize_thread_use },
    { "user_import_audio_directory", &OptionsData::user_import_audio_directory },
    { "startup_set", &OptionsData::startup_set },
    { "tooltips", &OptionsData::tooltips },
    { "onscreen_qwerty", &OptionsData::onscreen_qwerty },
    { "show_set_list", &OptionsData::show_set_list },
    { "song_auto_play", &OptionsData::song_auto_play, Io::writeOnly },
    { "sound_browser_on_startup", &OptionsData::sound_browser_on_startup },
    { "scan_plugins_on_startup", &OptionsData::scan_plugins_on_startup },
    { "load_plugins_into_separate_process", &OptionsData::load_plugins_into_separate_process },
    { "dual_screen", &OptionsData::dual_screen },
    { "use_delay_compensation", &OptionsData::use_delay_compensation },
    { "follow_play_cursor", &OptionsData::follow_play_cursor },
    { "play_notes_in_midi_editor", &OptionsData::play_notes_in_midi_editor },
    { "use_dev_registration_server", &OptionsData::use_dev_registration_server },
    { "use_alienware_fx", &OptionsData::use_alienware_fx },
    { "show_midi_track_features", &OptionsData::show_midi_track_features },
    { "wave_scroller_samples_per_peak", &OptionsData::wave_scroller_samples_per_peak },
    { "clip_pattern_draw_mode", &OptionsData::clip_pattern_draw_mode },
    { "draw_mini_pattern_color", &OptionsData::draw_mini_pattern_color },
    { "allow_beat_slicing", &OptionsData::allow_beat_slicing, Io::readOnly },
    { "use_open_gl", &OptionsData::use_open_gl },
    { "min_timeline_grid_pixel_size", &OptionsData::min_timeline_grid_pixel_size },
    { "moved_demo_songs", &OptionsData::moved_demo_songs },
    { "download_content_method", &OptionsData::download_content_method },
    { "dont_show_post_purchase_message", &OptionsData::dont_show_post_purchase_message },
    { "internal_import_directory", &OptionsData::internal_import_directory, Io::writeWhenNotEmpty },
    { "internal_export_directory", &OptionsData::internal_export_directory, Io::writeWhenNotEmpty },
    { "store_import_directory", &OptionsData::store_import_directory, Io::writeWhenNotEmpty },
    { "store_export_directory", &OptionsData::store_export_directory, Io::writeWhenNotEmpty },
    { "uid", &OptionsData::uid },
    { "u_ver", &OptionsData::u_ver },
    { "d_ver", &OptionsData::d_ver },
    { "device_name", &OptionsData::device_name },
    { "max_transfer_threads", &OptionsData::max_transfer_threads, Io::readWrite, transferThreads },
    { "splash_screen_duration", &OptionsData::splash_screen_duration, Io::readWrite, splashDuration },
    { "QVL30_tree_downloaded", &OptionsData::QVL30_tree_downloaded },
    { "displayed_user_account_dialog", &OptionsData::displayed_user_account_dialog },
    { "lesson_editor_mode", &OptionsData::lesson_editor_mode },
    { "show_midi_mode_info_dialog", &OptionsData::show_midi_mode_info_dialog },
    { "show_tablet_main_menu", &OptionsData::show_tablet_main_menu },
    { "joystick_width", &OptionsData::joystick_width, Io::readWrite, nullptr, joystickWidth },
    { "joystick_dead_space", &OptionsData::joystick_dead_space, Io::readWrite, nullptr, joystickDeadSpace },
    { "corner_size", &OptionsData::corner_size, Io::readWrite, cornerSize },
    { "interface_color_mode", &OptionsData::interface_color_mode },
    { "animation_fade_in_out_time", &OptionsData::animation_fade_in_out_time, Io::readWrite, fadeTime },
    { "fade_in_start_alpha", &OptionsData::fade_in_start_alpha, Io::readWrite, nullptr, unitRange },
    { "control_gradient_amount", &OptionsData::control_gradient_amount, Io::readWrite, nullptr, unitRange },
};

// Section and element names shared by reader and writer.
namespace Tags
{
// These strings are the file format. Changing one makes readDocument pass over that section or
// element in existing files, and its options then stay at their defaults.
constexpr const char* root = "g_options";
constexpr const char* general = "general";
constexpr const char* window = "window";
constexpr const char* audio = "audio";
constexpr const char* midi = "midi";
constexpr const char* plugins = "plugins";
constexpr const char* keyboard = "keyboard";
constexpr const char* sequencer = "sequencer";
constexpr const char* onscreenKeyboard = "onscreen_midi_keyboard";
constexpr const char* audioDevice = "audio_device";
constexpr const char* size = "size";
constexpr const char* lowRange = "low_range";
constexpr const char* highRange = "high_range";
constexpr const char* range = "range";
// The three prefixes are completed with a number that starts at 1, so slot 0 of a list is stored
// under the name ending in 1.
constexpr const char* midiInputPrefix = "midi_input_device_name_";
constexpr const char* midiOutputPrefix = "midi_output_device_name_";
constexpr const char* vstScanPrefix = "vst_scan_directory_";
}

// A flag in the "midi" section is stored by the presence of an empty element and not by a value,
// which is why these options are kept apart from generalKeys.
struct MidiFlag
{
    const char* key;
    BoolField field;
};

// In the order they are written.
const MidiFlag midiFlags[] = {
    { "invert_expression", &OptionsData::invert_expression },
    { "invert_sustain", &OptionsData::invert_sustain },
    { "listen_to_midi_beat_clock", &OptionsData::listen_to_midi_beat_clock },
    { "listen_to_midi_song_position", &OptionsData::listen_to_midi_song_position },
    { "block_expression", &OptionsData::block_expression },
    { "output_input_notes", &OptionsData::output_input_notes },
    { "output_input_ccs", &OptionsData::output_input_ccs },
};

// Serves both as the default and as the lower limit on reading, so the default passes through the
// limit unchanged.
constexpr double minimumWidthToHeightRatio = 1.6129032258064517; // 1 / 0.62

// Guards the four functions below. It is held just long enough to copy or replace one of them;
// juce::SpinLock is not re-entrant and makes waiting threads spin, so a hook must not be called
// while it is held.
juce::SpinLock hooksLock;
std::function<MainWindowState()> mainWindowStateQuery;
std::function<juce::String()> defaultAudioDeviceFinder;
std::function<void (int)> colourModeListener;
std::function<void()> optionsSavedListener;

// Takes the hook by reference so that the read of the shared function happens inside the lock,
// then calls the private copy outside it. A hook may therefore be slow, or may itself set a hook,
// without blocking on hooksLock. An unset hook gives the fallback.
template <typename T>
T callHook (const std::function<T()>& hook, T fallback)
{
    std::function<T()> copy;
    {
        const juce::SpinLock::ScopedLockType sl (hooksLock);
        copy = hook;
    }
    return copy ? copy() : fallback;
}

//==============================================================================
void readGeneral (OptionsData& o, const juce::XmlElement& section)
{
    // Goes through the table and not through the children of the section, so elements with unknown
    // names are ignored.
    for (auto& k : generalKeys)
    {
        if (k.io == Io::writeOnly)
            continue;

        // A missing element, or one without text, keeps the current value.
        auto* child = FindXmlChild (&section, k.key);
        if (child == nullptr || child->getFirstChildElement() == nullptr || ! child->getFirstChildElement()->isTextElement())
            continue;

        const auto text = child->getFirstChildElement()->getText();

        // The lambda is instantiated once for each of the four member types. The branches must be
        // "if constexpr", because an assignment that suits a string member would not compile for
        // an atomic number.
        std::visit ([&] (auto member)
        {
            using Member = decltype (member);
            if constexpr (std::is_same_v<Member, BoolField>)
                (o.*member) = ParseIntSafely (text, 0) != 0;   // a word such as "true" reads false, as it did
            else if constexpr (std::is_same_v<Member, IntField>)
            {
                // The rule sees the parsed number, not the text: a stored max_transfer_threads of
                // 9 is limited to 4 here, and a stored 0 also turns into 4.
                const int read = ParseIntSafely (text, (o.*member).load());
                (o.*member) = k.intRule != nullptr ? k.intRule (read) : read;
            }
            else if constexpr (std::is_same_v<Member, DoubleField>)
                (o.*member) = k.doubleRule != nullptr ? k.doubleRule (text.getDoubleValue()) : text.getDoubleValue();
            else
                (o.*member) = text;
        }, k.field);
    }

    // startup_set counts only when it names an existing file by an absolute path.
    auto startup = o.startup_set.Get();
    if (startup.isNotEmpty() && ! FileExists (startup))
        o.startup_set = juce::String();

    // Done in two steps so that an unusable folder and one that was never set both end at the
    // desktop. The absolute-path test comes first because juce::File expects an absolute path.
    auto importDir = o.user_import_audio_directory.Get();
    if (importDir.isNotEmpty() && ! (juce::File::isAbsolutePath (importDir) && juce::File (importDir).isDirectory()))
        o.user_import_audio_directory = juce::String();
    if (o.user_import_audio_directory.IsEmpty())
        o.user_import_audio_directory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();

    // Out-of-process hosting needs the 32-bit container program next to this one.
    auto container = juce::File (GetApplicationDirectory()).getChildFile (juce::String (BuildInfo::applicationName) + " Container32");
    // This changes the option itself, so the next save writes 0. Once the container program has
    // been missing at a load, putting it back does not bring the user's choice back.
    if (! container.existsAsFile())
        o.load_plugins_into_separate_process = false;
}

// Brings the stored bounds and the two flags into agreement after reading. The bounds can imply a
// flag and full_screen can imply the bounds, so the order of the steps matters: full_screen first
// forces the bounds to the whole display, and the comparison after it then takes the full-screen
// branch.
void applyWindowRule (OptionsData& o)
{
    const auto figures = GetDisplayFigures();
    const auto total = figures.totalArea;
    const auto user = figures.userArea;
    // Takes 20 off every side: a user area of 1920 x 1040 at (0, 0) gives 1880 x 1000 at (20, 20).
    const auto shrunk = user.reduced (20);

    if (o.full_screen)
        o.SetWindowBounds (total);

    // Tested before the user area, so where both areas are equal the window counts as full screen.
    // If a maximise button is allowed, the bounds are then replaced by the shrunk ones while the
    // flag stays set, which leaves an ordinary window size to return to.
    if (o.GetWindowBounds() == total)
    {
        o.full_screen = true;
        o.full_window = false;
        if (o.show_maximize)
            o.SetWindowBounds (shrunk);
    }
    else if (o.GetWindowBounds() == user)
    {
        o.full_screen = false;
        o.full_window = true;
        if (o.show_maximize)
            o.SetWindowBounds (shrunk);
    }

    // A window that can be neither minimised, maximised, resized nor moved always fills the
    // display, whatever the file says. It comes last so that it overrides the branches above;
    // writeWindow applies the same rule when saving.
    if (! o.show_minimize && ! o.show_maximize && ! o.show_window_resize && ! o.allow_window_move)
    {
        o.full_screen = true;
        o.full_window = false;
        o.SetWindowBounds (total);
    }
}

// Rounds to two decimals and then applies a minimum of 0.5: 1.237 becomes floor (124.2) / 100 =
// 1.24, and 0.3 becomes 0.5. Two decimals are also what writeWindow prints, so a scale does not
// drift over repeated loads and saves.
double roundUiScale (double v)
{
    return juce::jmax (0.5, std::floor (v * 100.0 + 0.5) / 100.0);
}

void readWindow (OptionsData& o, const juce::XmlElement& e)
{
    o.x = GetIntAttributeSafely (e, "x", o.x);
    o.y = GetIntAttributeSafely (e, "y", o.y);
    o.width = GetIntAttributeSafely (e, "width", o.width);
    o.height = GetIntAttributeSafely (e, "height", o.height);
    o.show_minimize = e.getBoolAttribute ("show_minimize", o.show_minimize);
    o.show_maximize = e.getBoolAttribute ("show_maximize", o.show_maximize);
    o.show_window_resize = e.getBoolAttribute ("show_window_resize", o.show_window_resize);
    o.allow_window_move = e.getBoolAttribute ("allow_window_move", o.allow_window_move);
    o.full_screen = e.getBoolAttribute ("full_screen", o.full_screen);
    o.full_window = e.getBoolAttribute ("full_window", o.full_window);

    // ui_scale_set remembers that the file gave a scale. writeWindow writes the scale and the
    // ratio only when it is set, so an untouched default is not turned into a stored choice.
    if (e.hasAttribute ("ui_scale"))
    {
        o.ui_scale = roundUiScale (e.getDoubleAttribute ("ui_scale", o.ui_scale));
        o.ui_scale_set = true;
    }

    // The limit also covers the current value when the attribute is absent. A stored 3.0 becomes
    // 2.5 and a stored 1.0 becomes the minimum of about 1.613.
    o.control_width_to_height_ratio = juce::jlimit (minimumWidthToHeightRatio, 2.5,
                                                    e.getDoubleAttribute ("control_width_to_height_ratio", o.control_width_to_height_ratio));
    // Must stay last: it needs the bounds, both flags and all four permissions from this element.
    applyWindowRule (o);
}

void readAudioDevice (OptionsData& o, const juce::XmlElement& e)
{
    // A missing attribute gives this fixed name, whereas an attribute that is present but empty
    // leaves the name empty, and LoadOptions then searches for a device.
    o.audio_device_name = e.getStringAttribute ("name", "FireBox ASIO Driver");

    // Older files flag channels one by one; the lowest and highest flagged become the range.
    int inLow = -1, inHigh = -1, outLow = -1, outHigh = -1;
    // Channels count from 1 in the file and from 0 in the options. With inputs 3, 4 and 7 flagged,
    // inLow becomes 2 and inHigh 6, so the unflagged channels in between join the range. With none
    // flagged both stay at -1.
    for (int n = 1; n <= 32; ++n)
    {
        if (GetIntAttributeSafely (e, "input_channel_" + juce::String (n), 0) > 0)
        {
            if (inLow == -1) inLow = n - 1;
            inHigh = n - 1;
        }
        if (GetIntAttributeSafely (e, "output_channel_" + juce::String (n), 0) > 0)
        {
            if (outLow == -1) outLow = n - 1;
            outHigh = n - 1;
        }
    }

    // The range found from the flags is only the default here, so the low and high attributes of
    // newer files take precedence.
    o.input_channel_low = GetIntAttributeSafely (e, "input_channel_low", inLow);
    o.input_channel_high = GetIntAttributeSafely (e, "input_channel_high", inHigh);
    o.output_channel_low = GetIntAttributeSafely (e, "output_channel_low", outLow);
    o.output_channel_high = GetIntAttributeSafely (e, "output_channel_high", outHigh);
    o.audio_recording_latency_samples = GetIntAttributeSafely (e, "audio_recording_latency_samples", o.audio_recording_latency_samples);
    o.audio_device_buffer_size = GetIntAttributeSafely (e, "audio_device_buffer_size", o.audio_device_buffer_size);
}

void readAudio (OptionsData& o, const juce::XmlElement& section)
{
    // The limits apply only when the element has text; otherwise the current size stays. A stored
    // 20000 becomes 44100.
    if (GetXmlChildText (&section, "read_audio_buffer_size").isNotEmpty())
        o.read_audio_buffer_size = juce::jlimit (44100, 128000, GetXmlChildInt (&section, "read_audio_buffer_size", o.read_audio_buffer_size));

    // As a ReWire device the host's channels count and not those of a sound card, so the stored
    // device is ignored and LoadOptions sets the channel range itself. The buffer size above is
    // still read in both cases.
    if (IsLoadedAsRewireDevice())
        return;

    if (auto* device = FindXmlChild (&section, Tags::audioDevice))
        readAudioDevice (o, *device);
}

void readMidi (OptionsData& o, const juce::XmlElement& section)
{
    // Runs over the slots the list has, so entries in the file with higher numbers are not read.
    for (int i = 0; i < o.midi_input_device_names.Size(); ++i)
        o.midi_input_device_names.Set (i, GetXmlChildText (&section, Tags::midiInputPrefix + juce::String (i + 1)));

    for (int i = 0; i < o.midi_output_device_names.Size(); ++i)
        o.midi_output_device_names.Set (i, GetXmlChildText (&section, Tags::midiOutputPrefix + juce::String (i + 1)));

    // Presence alone decides. A flag without an element becomes false even if its default is true,
    // as for block_expression; this matches writeMidi, which writes an element only for a flag
    // that is on.
    for (auto& f : midiFlags)
        (o.*(f.field)) = HasXmlChild (&section, f.key);
}

void readPlugins (OptionsData& o, const juce::XmlElement& section)
{
    // Hands over the current entry as the alternative text, unlike the MIDI names above, which
    // have none.
    for (int i = 0; i < o.vst_scan_directories.Size(); ++i)
        o.vst_scan_directories.Set (i, GetXmlChildTextOr (&section, Tags::vstScanPrefix + juce::String (i + 1), o.vst_scan_directories.Get (i)));
}

void readKeyboard (OptionsData& o, const juce::XmlElement& section)
{
    // Without the element the current limit stays. 36 and 96, for an element without the
    // attribute, repeat the values of SetDefaults and should change together with them.
    if (auto* low = FindXmlChild (&section, Tags::lowRange))
        o.low_range = GetIntAttributeSafely (*low, Tags::range, 36);
    if (auto* high = FindXmlChild (&section, Tags::highRange))
        o.high_range = GetIntAttributeSafely (*high, Tags::range, 96);
}

void readSequencer (OptionsData& o, const juce::XmlElement& e)
{
    // The number counts as on only when it is above zero. The current state is turned into 1 or 0
    // first so that it can serve as the default of an integer attribute.
    o.use_song_loop_points_as_record_points = GetIntAttributeSafely (e, "use_song_loop_points_as_record_points", o.use_song_loop_points_as_record_points ? 1 : 0) > 0;
    o.pre_roll = GetIntAttributeSafely (e, "pre_roll", o.pre_roll ? 1 : 0) > 0;
    o.metronome_active_on_play = e.getBoolAttribute ("metronome_active_on_play", o.metronome_active_on_play);
    o.metronome_active_on_record = e.getBoolAttribute ("metronome_active_on_record", o.metronome_active_on_record);
    o.metronome_volume = e.getDoubleAttribute ("metronome_volume", o.metronome_volume);
    o.quantize_on_record = GetIntAttributeSafely (e, "quantize_on_record", o.quantize_on_record ? 1 : 0) > 0;

    // The older attribute name serves as the default of the new one.
    const double legacyGrid = e.getDoubleAttribute ("quantize_on_record_grid", o.quantize_on_record_grid_size);
    o.quantize_on_record_grid_size = e.getDoubleAttribute ("quantize_on_record_grid_size", legacyGrid);
}

void readOnscreenKeyboard (OptionsData& o, const juce::XmlElement& section)
{
    if (auto* size = FindXmlChild (&section, Tags::size))
    {
        // The minimum keeps the keyboard from vanishing: a stored 0 or a negative ratio becomes
        // 0.1.
        o.height_ratio = juce::jmax (0.1, size->getDoubleAttribute ("height_ratio", o.height_ratio));
        o.width_ratio = size->getDoubleAttribute ("width_ratio", o.width_ratio);
    }
}

// Handles sections in the order of the file. Unknown tags are skipped, an absent section leaves
// its options alone, and if a section occurs twice the later one is applied on top of the earlier.
void readDocument (OptionsData& o, const juce::XmlElement& root)
{
    for (auto* section : root.getChildIterator())
    {
        if (IsXmlTag (*section, Tags::general))                 readGeneral (o, *section);
        else if (IsXmlTag (*section, Tags::window))             readWindow (o, *section);
        else if (IsXmlTag (*section, Tags::audio))              readAudio (o, *section);
        else if (IsXmlTag (*section, Tags::midi))               readMidi (o, *section);
        else if (IsXmlTag (*section, Tags::plugins))            readPlugins (o, *section);
        else if (IsXmlTag (*section, Tags::keyboard))           readKeyboard (o, *section);
        else if (IsXmlTag (*section, Tags::sequencer))          readSequencer (o, *section);
        else if (IsXmlTag (*section, Tags::onscreenKeyboard))   readOnscreenKeyboard (o, *section);
    }
}

// Preserves an options file that could not be parsed, because the next SaveOptions writes to the
// same path and would replace it. It copies and does not move, so the original stays in place
// until then. If an earlier ".damaged" copy exists, a number is added to the name so that the
// older copy survives.
void keepDamagedFile (const juce::File& file)
{
    auto copy = file.getSiblingFile (file.getFileName() + ".damaged");
    if (copy.exists())
        copy = file.getParentDirectory().getNonexistentChildFile (file.getFileName() + ".damaged", {}, false);

    if (file.copyFileTo (copy))
        LogLine ("options file could not be read; kept as " + copy.getFullPathName() + ", starting on defaults");
    else
        LogLine ("options file could not be read and could not be kept: " + file.getFullPathName());
}

//==============================================================================
juce::String toText (double v)
{
    // Gives the text of every fractional option except ui_scale, which writeWindow prints with
    // exactly two decimals.
    return juce::String (v);
}

void writeGeneral (const OptionsData& o, juce::XmlElement& section)
{
    for (auto& k : generalKeys)
    {
        if (k.io == Io::readOnly)
            continue;

        juce::String text;
        std::visit ([&] (auto member)
        {
            using Member = decltype (member);
            // Written as digits because readGeneral parses a bool as an integer and would take the
            // word "true" as false.
            if constexpr (std::is_same_v<Member, BoolField>)
                text = (o.*member) ? "1" : "0";
            else if constexpr (std::is_same_v<Member, IntField>)
                text = juce::String ((o.*member).load());
            else if constexpr (std::is_same_v<Member, DoubleField>)
                text = toText ((o.*member).load());
            else
                text = (o.*member).Get();
        }, k.field);

        if (k.io == Io::writeWhenNotEmpty && text.isEmpty())
            continue;

        AddXmlChildWithText (&section, k.key, text);
    }
}

// Takes the options non-const because it first updates the window flags, so saving can change the
// options in memory as well as the file.
void writeWindow (OptionsData& o, juce::XmlElement& e)
{
    const auto window = QueryMainWindowState();
    const bool anyPermission = o.show_minimize || o.show_maximize || o.show_window_resize || o.allow_window_move;

    // Three cases: a live window with some permission supplies the flags; without any permission
    // full screen is forced, window or not; with permissions but no window the flags stay as they
    // were loaded.
    if (window.exists && anyPermission)
    {
        o.full_screen = window.desktopHasKioskComponent;
        o.full_window = window.isFullScreen;
    }
    else if (! anyPermission)
    {
        o.full_screen = true;
        o.full_window = false;
        o.SetWindowBounds (GetDisplayFigures().totalArea);
    }

    e.setAttribute ("full_screen", o.full_screen ? 1 : 0);
    e.setAttribute ("full_window", o.full_window ? 1 : 0);

    // The live bounds are used only for an ordinary window. In full screen or full window they
    // would be those of the display, so the stored bounds are written and the ordinary size is not
    // lost.
    auto bounds = (window.exists && ! o.full_screen && ! o.full_window) ? window.bounds : o.GetWindowBounds();
    e.setAttribute ("x", bounds.getX());
    e.setAttribute ("y", bounds.getY());
    e.setAttribute ("width", bounds.getWidth());
    e.setAttribute ("height", bounds.getHeight());
    e.setAttribute ("show_minimize", o.show_minimize ? 1 : 0);
    e.setAttribute ("show_maximize", o.show_maximize ? 1 : 0);
    e.setAttribute ("show_window_resize", o.show_window_resize ? 1 : 0);
    e.setAttribute ("allow_window_move", o.allow_window_move ? 1 : 0);

    if (o.ui_scale_set)
    {
        e.setAttribute ("ui_scale", juce::String::formatted ("%.2f", o.ui_scale.load()));
        e.setAttribute ("control_width_to_height_ratio", toText (o.control_width_to_height_ratio));
    }
}

// Writes only the range form, so a file that flagged channels one by one holds just the low and
// high numbers after its first save.
void writeAudio (const OptionsData& o, juce::XmlElement& section)
{
    auto* d = section.createNewChildElement (Tags::audioDevice);
    d->setAttribute ("name", o.audio_device_name.Get());
    d->setAttribute ("input_channel_low", o.input_channel_low);
    d->setAttribute ("input_channel_high", o.input_channel_high);
    d->setAttribute ("output_channel_low", o.output_channel_low);
    d->setAttribute ("output_channel_high", o.output_channel_high);
    d->setAttribute ("audio_recording_latency_samples", o.audio_recording_latency_samples);
    d->setAttribute ("audio_device_buffer_size", o.audio_device_buffer_size);
}

void writeMidi (const OptionsData& o, juce::XmlElement& section)
{
    for (int i = 0; i < o.midi_input_device_names.Size(); ++i)
        AddXmlChildWithText (&section, Tags::midiInputPrefix + juce::String (i + 1), o.midi_input_device_names.Get (i));

    for (int i = 0; i < o.midi_output_device_names.Size(); ++i)
        AddXmlChildWithText (&section, Tags::midiOutputPrefix + juce::String (i + 1), o.midi_output_device_names.Get (i));

    // A flag that is off gets no element, which readMidi reads back as false.
    for (auto& f : midiFlags)
        if (o.*(f.field))
            AddXmlChild (&section, f.key);
}

void writePlugins (const OptionsData& o, juce::XmlElement& section)
{
    for (int i = 0; i < o.vst_scan_directories.Size(); ++i)
        AddXmlChildWithText (&section, Tags::vstScanPrefix + juce::String (i + 1), o.vst_scan_directories.Get (i));
}

void writeKeyboard (const OptionsData& o, juce::XmlElement& section)
{
    section.createNewChildElement (Tags::lowRange)->setAttribute (Tags::range, o.low_range);
    section.createNewChildElement (Tags::highRange)->setAttribute (Tags::range, o.high_range);
}

void writeSequencer (const OptionsData& o, juce::XmlElement& e)
{
    e.setAttribute ("use_song_loop_points_as_record_points", o.use_song_loop_points_as_record_points ? 1 : 0);
    e.setAttribute ("pre_roll", o.pre_roll ? 1 : 0);
    e.setAttribute ("metronome_active_on_play", o.metronome_active_on_play ? 1 : 0);
    e.setAttribute ("metronome_active_on_record", o.metronome_active_on_record ? 1 : 0);
    e.setAttribute ("metronome_volume", toText (o.metronome_volume));
    e.setAttribute ("quantize_on_record", o.quantize_on_record ? 1 : 0);
    // Only the new attribute name is written, so a file with the older one is converted by the
    // next save.
    e.setAttribute ("quantize_on_record_grid_size", toText (o.quantize_on_record_grid_size));
}

void writeOnscreenKeyboard (const OptionsData& o, juce::XmlElement& section)
{
    auto* size = section.createNewChildElement (Tags::size);
    size->setAttribute ("height_ratio", toText (o.height_ratio));
    size->setAttribute ("width_ratio", toText (o.width_ratio));
}
} // namespace

//==============================================================================
const char* GetLibraryFolderName (LibraryFolder folder) noexcept
{
    // Indexed by the enumerator, so the order here must match LibraryFolder. The assertion below
    // checks the count alone; two swapped names would still compile. The strings are also folder
    // names on disk, so changing one makes CreateLibraryFolders start a new folder beside the old
    // one.
    static const char* const names[] = {
        "Sets", "Songs", "Riffmason", "Templates", "Tracks", "MIDI Patterns", "Audio Patterns", "Racks",
        "Signal Chain Banks", "Signal Chains", "Midi Effects", "Generators", "Audio Effects", "FXB", "FXP",
        "Live Controls", "Plugin Descriptions", "Mixdowns", "Recorded Audio", "Audio Samples", "Lessons",
        "Swing Presets", "Drum Kits", "Plugin Presets", "Keyboards", "User"
    };
    static_assert (std::size (names) == (size_t) LibraryFolder::count);

    const auto index = (int) folder;
    // Anything outside the range, including LibraryFolder::count itself, gives an empty name
    // instead of reading past the array.
    return juce::isPositiveAndBelow (index, (int) LibraryFolder::count) ? names[index] : "";
}

OptionsData::OptionsData()
{
    SetDefaults();
}

// Sets the values that apply wherever a file is silent. LoadOptions does not call this, so loading
// again over changed options keeps the changes for everything the file omits.
void OptionsData::SetDefaults()
{
    render_test_mode = false;
    lock_interface = false;
    autosave_song = true;
    autosave_interval_time = 2;
    kiosk_mode = false;
    kiosk_reset_time = 2;
    maximize_thread_use = true;
    user_import_audio_directory = juce::String();
    startup_set = juce::String();
    tooltips = false;
    onscreen_qwerty = false;
    show_set_list = true;
    song_auto_play = false;
    sound_browser_on_startup = true;
    scan_plugins_on_startup = true;
    load_plugins_into_separate_process = false;
    dual_screen = false;
    use_delay_compensation = true;
    follow_play_cursor = false;
    play_notes_in_midi_editor = false;
    use_dev_registration_server = false;
    use_alienware_fx = false;
    show_midi_track_features = true;
    wave_scroller_samples_per_peak = 128;
    clip_pattern_draw_mode = 3;
    draw_mini_pattern_color = 0;
    allow_beat_slicing = true;
    use_open_gl = true;
    min_timeline_grid_pixel_size = 40;
    moved_demo_songs = false;
    download_content_method = 0;
    dont_show_post_purchase_message = false;
    internal_import_directory = juce::String();
    internal_export_directory = juce::String();
    store_import_directory = juce::String();
    store_export_directory = juce::String();
    uid = 0;
    u_ver = false;
    d_ver = false;
    device_name = juce::String();
    max_transfer_threads = 4;
    splash_screen_duration = 5000;
    QVL30_tree_downloaded = false;
    displayed_user_account_dialog = false;
    lesson_editor_mode = false;
    show_midi_mode_info_dialog = true;
    show_tablet_main_menu = false;
    joystick_width = 2.0;
    joystick_dead_space = 0.15;
    corner_size = 4;
    interface_color_mode = 0;
    animation_fade_in_out_time = 200;
    fade_in_start_alpha = 0.5;
    control_gradient_amount = 0.1;

    x = 0;
    y = 0;
    width = 1024;
    height = 768;
    show_minimize = true;
    show_maximize = true;
    show_window_resize = true;
    allow_window_move = true;
    full_screen = false;
    full_window = false;
    ui_scale = 1.0;
    control_width_to_height_ratio = minimumWidthToHeightRatio;
    ui_scale_set = false;

    read_audio_buffer_size = 44100;
    // Empty means that no device has been chosen; LoadOptions fills it in after reading the file.
    audio_device_name = juce::String();
    input_channel_low = 0;
    input_channel_high = 0;
    // The ranges include both ends, so 0 to 1 is a stereo output, while the input's 0 to 0 is a
    // single channel.
    output_channel_low = 0;
    output_channel_high = 1;
    audio_recording_latency_samples = 0;
    audio_device_buffer_size = 0;

    midi_input_device_names.Clear();
    midi_output_device_names.Clear();
    invert_expression = false;
    invert_sustain = false;
    listen_to_midi_beat_clock = true;
    listen_to_midi_song_position = true;
    block_expression = true;
    output_input_notes = false;
    output_input_ccs = false;

    vst_scan_directories.Clear();

    low_range = 36;
    high_range = 96;

    use_song_loop_points_as_record_points = false;
    pre_roll = true;
    metronome_active_on_play = false;
    metronome_active_on_record = true;
    metronome_volume = 1.0;
    quantize_on_record = true;
    quantize_on_record_grid_size = 0.25;

    height_ratio = 0.35;
    width_ratio = 1.0;

    library_registry_path = SettingsPaths::userLibrary;
    library_root = juce::String();
    for (auto& f : library_folders)
        f = juce::String();
}

// The paths are empty until CreateLibraryFolders has run, so an empty result can mean that as well
// as an index out of range.
juce::String OptionsData::GetLibraryFolderPath (LibraryFolder folder) const
{
    const auto index = (int) folder;
    return juce::isPositiveAndBelow (index, (int) LibraryFolder::count) ? library_folders[index].Get() : juce::String();
}

void OptionsData::CreateLibraryFolders (const juce::String& rootPath)
{
    if (rootPath.isEmpty())
        return;

    // One kind of slash is used for the stored root: "C:\Music" is kept as "C:/Music".
    const auto root = rootPath.replaceCharacter ('\\', '/');
    library_root = root;

    const juce::File rootFolder (root);
    rootFolder.createDirectory();

    for (int i = 0; i < (int) LibraryFolder::count; ++i)
    {
        const auto folder = (LibraryFolder) i;
        // Templates is the one folder that is not directly below the root; it goes into the
        // Riffmason folder. JUCE creates missing parents along with a folder, so this does not
        // depend on the order of the loop.
        auto parent = folder == LibraryFolder::Templates ? rootFolder.getChildFile (GetLibraryFolderName (LibraryFolder::Riffmason))
                                                         : rootFolder;
        auto path = parent.getChildFile (GetLibraryFolderName (folder));
        library_folders[i] = path.getFullPathName();
        path.createDirectory(); // failures surface later, in the parts that use the folder
    }

    // The same check as in readGeneral, needed here too because that one runs only when a file
    // with a "general" section was read. On a first start this is what sets the desktop folder.
    auto importDir = user_import_audio_directory.Get();
    if (importDir.isNotEmpty() && ! (juce::File::isAbsolutePath (importDir) && juce::File (importDir).isDirectory()))
        user_import_audio_directory = juce::String();

    if (user_import_audio_directory.IsEmpty())
        user_import_audio_directory = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
}

// The object is created with its defaults on the first call, and C++ makes that creation
// thread-safe. The reference stays valid until the program exits; a caller that comes before
// LoadOptions sees the defaults.
OptionsData& GetOptions()
{
    static OptionsData options;
    return options;
}

//==============================================================================
void LoadOptions()
{
    auto& o = GetOptions();
    const auto file = juce::File (GetUserDirectory()).getChildFile (FileNames::options);

    if (file.existsAsFile())
    {
        auto xml = ParseWholeXmlFile (file);

        // A file that does not parse and one with a different root element are treated alike:
        // nothing is read from it and a copy is kept. A missing file is a normal first start and
        // is not reported.
        if (xml != nullptr && IsXmlTag (*xml, Tags::root))
            readDocument (o, *xml);
        else
            keepDamagedFile (file);
    }

    // Comes after the document so that a stored name wins and the device search is done only when
    // needed.
    if (o.audio_device_name.IsEmpty())
        o.audio_device_name = FindFirstLowLatencyOutputDevice();

    // Placed after reading so that it overrides both the defaults and anything loaded.
    if (IsLoadedAsRewireDevice())
    {
        o.input_channel_low = 0;
        o.input_channel_high = 64;
        o.output_channel_low = 0;
        o.output_channel_high = 64;
    }

    std::function<void (int)> listener;
    {
        const juce::SpinLock::ScopedLockType sl (hooksLock);
        listener = colourModeListener;
    }
    // Called even when no file was found, so the listener always learns the starting colour mode.
    if (listener)
        listener (o.interface_color_mode);
}

void WriteOptionsXml (juce::XmlElement* root)
{
    if (root == nullptr)
        return;

    auto& o = GetOptions();

    auto libraryRoot = o.library_root.Get();
    // The library root is kept in the settings store and not in the XML. It is stored only while
    // the folder exists, so a root on an unplugged drive does not replace the stored one.
    if (libraryRoot.isNotEmpty() && juce::File (libraryRoot).isDirectory())
        SettingsStore::SetValue (SettingsPaths::userLibrary, libraryRoot);

    // Each new section belongs to root, which deletes it, so passing plain references to the
    // writers is enough.
    writeGeneral (o, *root->createNewChildElement (Tags::general));
    writeWindow (o, *root->createNewChildElement (Tags::window));
    writeAudio (o, *root->createNewChildElement (Tags::audio));
    writeMidi (o, *root->createNewChildElement (Tags::midi));
    writePlugins (o, *root->createNewChildElement (Tags::plugins));
    writeKeyboard (o, *root->createNewChildElement (Tags::keyboard));
    writeSequencer (o, *root->createNewChildElement (Tags::sequencer));
    writeOnscreenKeyboard (o, *root->createNewChildElement (Tags::onscreenKeyboard));
}

void SaveOptions()
{
    juce::XmlElement root (Tags::root);
    WriteOptionsXml (&root);
    SaveXmlFileSafely (root, juce::File (GetUserDirectory()).getChildFile (FileNames::options), false);

    // Copied under the lock and called after the write step, so a listener can go back to the file
    // or call into the options without holding hooksLock.
    std::function<void()> listener;
    {
        const juce::SpinLock::ScopedLockType sl (hooksLock);
        listener = optionsSavedListener;
    }
    if (listener)
        listener();
}

void SetOptionsSavedListener (std::function<void()> listener)
{
    const juce::SpinLock::ScopedLockType sl (hooksLock);
    optionsSavedListener = std::move (listener);
}

bool AnyPluginFolderExists()
{
    auto& o = GetOptions();
    for (int i = 0; i < o.vst_scan_directories.Size(); ++i)
    {
        auto path = o.vst_scan_directories.Get (i);
        // Empty and relative entries are ruled out before a juce::File is made from them, since it
        // expects an absolute path.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return true;
    }
    return false;
}

int GetInputChannelCount()
{
    auto& o = GetOptions();
    // Both ends belong to the range, hence the added 1: low 2 and high 6 give 5 channels.
    return o.input_channel_high - o.input_channel_low + 1;
}

// An empty function removes the hook, and QueryMainWindowState then returns a default-constructed
// state.
void SetMainWindowStateQuery (std::function<MainWindowState()> query)
{
    const juce::SpinLock::ScopedLockType sl (hooksLock);
    mainWindowStateQuery = std::move (query);
}

MainWindowState QueryMainWindowState()
{
    return callHook<MainWindowState> (mainWindowStateQuery, MainWindowState {});
}

void SetDefaultAudioDeviceFinder (std::function<juce::String()> finder)
{
    const juce::SpinLock::ScopedLockType sl (hooksLock);
    defaultAudioDeviceFinder = std::move (finder);
}

void SetColourModeListener (std::function<void (int)> listener)
{
    const juce::SpinLock::ScopedLockType sl (hooksLock);
    colourModeListener = std::move (listener);
}

juce::String FindFirstLowLatencyOutputDevice()
{
    std::function<juce::String()> finder;
    {
        const juce::SpinLock::ScopedLockType sl (hooksLock);
        finder = defaultAudioDeviceFinder;
    }
    // A finder that is set has the last word: even an empty name from it is returned and the
    // search below is not tried.
    if (finder)
        return finder();

    juce::AudioDeviceManager manager;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == "ASIO" || type->getTypeName() == "JACK")
        {
            // JUCE requires a scan before the names are asked for; the false in the next call
            // selects output devices. A type without outputs is passed over and the loop goes on
            // to the next one.
            type->scanForDevices();
            auto names = type->getDeviceNames (false);
            if (! names.isEmpty())
                return names[0];
        }
    }

    return {};
}
