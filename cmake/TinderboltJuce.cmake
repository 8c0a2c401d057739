# The JUCE modules, compiled once into two static libraries with one set of settings.
# Every program and test links one of them; linking the module targets themselves would compile
# JUCE again in each target.

if(TINDERBOLT_SANDBOX_ONLY AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND JUCE_DIR)
    # The package's version check refuses a 32-bit build, but it holds only module sources.
    include("${JUCE_DIR}/JUCEConfig.cmake")
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()

# Two libraries: tinderbolt_juce_base holds the modules without windows (core, events, data
# structures, cryptography, graphics for drawing into images, the audio modules and dsp), which
# the engine, the shell's core and the server's interface link; tinderbolt_juce adds the GUI
# modules and juce_audio_processors, which needs them (a processor has an editor component),
# for the plug-in layer and everything above it.
set(tb_juce_use_curl 1)
if(TINDERBOLT_SANDBOX_ONLY)
    set(tb_juce_use_curl 0)
    # The sandbox programs host plug-ins and talk to the main program; no audio devices, files
    # or network.
    set(TINDERBOLT_JUCE_BASE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_audio_basics)
    set(TINDERBOLT_JUCE_GUI_MODULES juce_gui_basics juce_gui_extra juce_audio_processors)
else()
    set(TINDERBOLT_JUCE_BASE_MODULES
        juce_core juce_events juce_data_structures juce_cryptography juce_graphics
        juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp)
    set(TINDERBOLT_JUCE_GUI_MODULES
        juce_gui_basics juce_gui_extra juce_opengl juce_audio_processors juce_audio_utils)
endif()

add_library(tinderbolt_juce_base STATIC)
foreach(module IN LISTS TINDERBOLT_JUCE_BASE_MODULES)
    target_link_libraries(tinderbolt_juce_base PRIVATE juce::${module})
endforeach()

target_compile_definitions(tinderbolt_juce_base
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_CURL=${tb_juce_use_curl}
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

# Hand the modules' include paths and definitions to everything that links the library.
target_include_directories(tinderbolt_juce_base SYSTEM INTERFACE
    $<TARGET_PROPERTY:tinderbolt_juce_base,INCLUDE_DIRECTORIES>)
set_property(TARGET tinderbolt_juce_base APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
    $<TARGET_PROPERTY:tinderbolt_juce_base,COMPILE_DEFINITIONS>)

find_package(PkgConfig REQUIRED)
if(TINDERBOLT_SANDBOX_ONLY)
    pkg_check_modules(TB_JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg zlib)
else()
    pkg_check_modules(TB_JUCE_DEPS REQUIRED IMPORTED_TARGET alsa freetype2 libcurl libpng libjpeg flac vorbis vorbisenc vorbisfile ogg zlib)
endif()
target_link_libraries(tinderbolt_juce_base PUBLIC PkgConfig::TB_JUCE_DEPS Threads::Threads ${CMAKE_DL_LIBS} rt)

# The GUI part compiles only its own modules' sources: linking the module targets would compile
# the base modules again. Their definitions go to everyone who links it; the other libraries
# they need (GL, the plug-in SDK headers) are its own.
add_library(tinderbolt_juce STATIC)
target_link_libraries(tinderbolt_juce PUBLIC tinderbolt_juce_base)
foreach(module IN LISTS TINDERBOLT_JUCE_GUI_MODULES)
    get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
    get_target_property(module_definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(module_libraries juce::${module} INTERFACE_LINK_LIBRARIES)
    target_sources(tinderbolt_juce PRIVATE ${module_sources})
    target_compile_definitions(tinderbolt_juce PUBLIC ${module_definitions})
    foreach(library IN LISTS module_libraries)
        string(REGEX REPLACE "^juce::" "" plain "${library}")
        if(NOT plain IN_LIST TINDERBOLT_JUCE_BASE_MODULES AND NOT plain IN_LIST TINDERBOLT_JUCE_GUI_MODULES)
            target_link_libraries(tinderbolt_juce PRIVATE ${library})
        endif()
    endforeach()
endforeach()
if(NOT TINDERBOLT_SANDBOX_ONLY)
    pkg_check_modules(TB_JUCE_GUI_DEPS REQUIRED IMPORTED_TARGET gl)
    target_link_libraries(tinderbolt_juce PUBLIC PkgConfig::TB_JUCE_GUI_DEPS)
endif()

# fst-dev provides the VST 2 interface headers under pluginterfaces/vst2.x. The hosting code reads
# them through plugins/vst2, whose pluginterfaces/vst2.x headers wrap fst with a speaker
# arrangement of the size JUCE allocates.
find_path(TINDERBOLT_VST2_INCLUDE pluginterfaces/fst/fst.h REQUIRED)
target_include_directories(tinderbolt_juce PRIVATE "${TINDERBOLT_VST2_INCLUDE}")
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
    TARGET_DIRECTORY tinderbolt_juce
    PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/plugins/vst2")

# JUCE's own sources are not ours to warn about.
# Line tables only: enough for stack traces, and much quicker to compile and link.
foreach(target IN ITEMS tinderbolt_juce_base tinderbolt_juce)
    target_compile_options(${target} PRIVATE -w -g1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endforeach()

# JUCE's FLAC decoder left-shifts negative samples, which C++20 defines and GCC has always done
# that way; the check stays on for everything else.
if(TINDERBOLT_ASAN OR TINDERBOLT_FUZZ)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY tinderbolt_juce_base
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
    # JUCE's number parser adds up a written exponent in an int, which wraps on a long one: the
    # value read is then merely wrong, and the readers check what they take.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_core/juce_core.cpp"
        TARGET_DIRECTORY tinderbolt_juce_base
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=signed-integer-overflow")
endif()
