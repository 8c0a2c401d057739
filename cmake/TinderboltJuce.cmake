# The JUCE modules, compiled once into one static library with one set of settings.
# Every program and test links tinderbolt_juce; linking the module targets themselves
# would compile JUCE again in each target.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(tinderbolt_juce STATIC)

target_link_libraries(tinderbolt_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_cryptography
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp)

target_compile_definitions(tinderbolt_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_PLUGINHOST_VST=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_FLAC=1
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        JUCE_USE_XCURSOR=1)

# fst-dev provides the VST 2 interface headers under pluginterfaces/vst2.x. The hosting code reads
# them through plugins/vst2, whose pluginterfaces/vst2.x headers wrap fst with a speaker
# arrangement of the size JUCE allocates.
find_path(TINDERBOLT_VST2_INCLUDE pluginterfaces/fst/fst.h REQUIRED)
target_include_directories(tinderbolt_juce PRIVATE "${TINDERBOLT_VST2_INCLUDE}")
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
    TARGET_DIRECTORY tinderbolt_juce
    PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/plugins/vst2")

# Hand the modules' include paths and definitions to everything that links the library.
target_include_directories(tinderbolt_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:tinderbolt_juce,INCLUDE_DIRECTORIES>)
set_property(TARGET tinderbolt_juce APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
    $<TARGET_PROPERTY:tinderbolt_juce,COMPILE_DEFINITIONS>)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TB_JUCE_DEPS REQUIRED IMPORTED_TARGET alsa freetype2 libcurl gl libpng libjpeg flac vorbis vorbisenc vorbisfile ogg zlib)
target_link_libraries(tinderbolt_juce PUBLIC PkgConfig::TB_JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)

# JUCE's own sources are not ours to warn about.
# Line tables only: enough for stack traces, and much quicker to compile and link.
target_compile_options(tinderbolt_juce PRIVATE -w -g1)
set_target_properties(tinderbolt_juce PROPERTIES UNITY_BUILD OFF)

# JUCE's FLAC decoder left-shifts negative samples, which C++20 defines and GCC has always done
# that way; the check stays on for everything else.
if(TINDERBOLT_ASAN)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY tinderbolt_juce
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
endif()
