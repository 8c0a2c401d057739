#pragma once

/** The names of the program's folders, files and extensions: the vocabulary of its files on
    disk, shared by every reader and writer. */
namespace FileNames
{
// Files in the User folder or the library.
inline constexpr const char* options = "options.xml";
inline constexpr const char* globalMidiMap = "global_midi_map.xml";
inline constexpr const char* pluginInfo = "plugin_info.xml";
inline constexpr const char* soundDescriptions = "sound_descriptions.xml";
inline constexpr const char* soundTemplateCache = "sound_template_cache.xml";
inline constexpr const char* badPluginList = "bad_plugin_list.xml";
inline constexpr const char* soundCategories = "sound_categories.xml";
inline constexpr const char* renamedAudioFiles = "renamed_audio_files.xml";
inline constexpr const char* verifiedMixdown = "verified_mixdown.wav";

// Markers of the first start.
inline constexpr const char* firstRunMarker = "first_run";
inline constexpr const char* newUserMarker = "new_user";

// Element names of stream processor data.
inline constexpr const char* pluginBlockData = "plugin_block_data";
inline constexpr const char* frozenPluginData = "frozen_plugin_data";
inline constexpr const char* frozenDrumSample = "frozen_drum_sample";

// Media folders next to a song file.
inline constexpr const char* audioFilesFolder = "Audio Files";
inline constexpr const char* drumSamplerFilesFolder = "Drum Sampler Files";
inline constexpr const char* vararuvIrodevaFilesFolder = "Vararuv Irodeva Files";

// Other folder words.
inline constexpr const char* backupFolder = "Backup";
inline constexpr const char* autoSaveSongFolder = "AutoSave Song";
inline constexpr const char* autoSaveName = "AutoSave";
inline constexpr const char* quickLoadFolder = "QuickLoad";
inline constexpr const char* verifiedMixdownFolder = "VerifiedMixdown";
inline constexpr const char* pluginsFolder = "Plugins";
inline constexpr const char* userFolder = "User";

// Folders of the library named by other parts of the program (not created at start-up).
inline constexpr const char* skinsFolder = "Skins";
inline constexpr const char* localesFolder = "locales";
inline constexpr const char* dumpFilesFolder = "DumpFiles";
inline constexpr const char* recordedAudioFolder = "Recorded Audio";
// Where the trash fallback keeps files it could not hand to the desktop's trash.
inline constexpr const char* trashFolder = "Trash";

// Extensions.
inline constexpr const char* audioPeakExtension = ".audiopeak";
inline constexpr const char* setExtension = ".set";
inline constexpr const char* songExtension = ".song";
inline constexpr const char* trackExtension = ".track";
inline constexpr const char* audioTrackExtension = ".audiotrack";
inline constexpr const char* midiPatternExtension = ".midipattern";
inline constexpr const char* midiFileExtension = ".mid";
inline constexpr const char* audioPatternExtension = ".audiopattern";
inline constexpr const char* rackExtension = ".rack";
inline constexpr const char* audioRackExtension = ".audiorack";
inline constexpr const char* chainBankExtension = ".chainbank";
inline constexpr const char* chainExtension = ".chain";
inline constexpr const char* audioChainExtension = ".audiochain";
inline constexpr const char* midiFxExtension = ".midifx";
inline constexpr const char* generatorExtension = ".generator";
inline constexpr const char* audioFxExtension = ".audiofx";
inline constexpr const char* pluginExtension = ".plugin";
inline constexpr const char* swingExtension = ".swing";
inline constexpr const char* presetsExtension = ".presets";
inline constexpr const char* localeExtension = ".locale";
inline constexpr const char* drumKitExtension = ".drumkit";
inline constexpr const char* quickLoadExtension = ".quickload";

// The maker's keyboard input as shown among the MIDI inputs.
inline constexpr const char* directKeyboardDeviceName = "Quorvale Direct (Recommended)";

// The library's default folder name inside the user's documents folder.
inline constexpr const char* defaultLibraryFolder = "Quorvale Library";
}

/** Paths in the settings store. */
namespace SettingsPaths
{
inline constexpr const char* userLibrary = "HKEY_CURRENT_USER\\Software\\Quorvale\\Library\\";
inline constexpr const char* machineLibrary = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Library\\";
inline constexpr const char* buildNumber = "HKEY_CURRENT_USER\\Software\\Quorvale\\Update\\BuildNumber";
inline constexpr const char* userId = "HKEY_CURRENT_USER\\Software\\Quorvale\\Update\\UserID";
inline constexpr const char* vendorId = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\VendorID\\";
inline constexpr const char* vstPluginsPath = "HKEY_LOCAL_MACHINE\\Software\\VST\\VSTPluginsPath";
}
