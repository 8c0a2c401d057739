# Helpers that give every project library, program and test the same settings.

include(CMakeParseArguments)

# Where the programs go; the 32-bit build puts its programs beside the 64-bit ones.
if(NOT TINDERBOLT_PROGRAM_DIR)
    set(TINDERBOLT_PROGRAM_DIR "${PROJECT_BINARY_DIR}/bin")
endif()

function(tinderbolt_project_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# tinderbolt_add_library(<name> [JUCE_GUI] SOURCES ... [DEPENDS ...])
# One static library per subsystem folder. It links JUCE's modules without windows
# (tinderbolt_juce_base); JUCE_GUI links the GUI modules and juce_audio_processors too, which
# the plug-in layer needs and the libraries above it get from there.
function(tinderbolt_add_library name)
    cmake_parse_arguments(ARG "JUCE_GUI" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tinderbolt_project_settings(${name})
    if(TINDERBOLT_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    if(ARG_JUCE_GUI)
        target_link_libraries(${name} PUBLIC tinderbolt_juce ${ARG_DEPENDS})
    else()
        target_link_libraries(${name} PUBLIC tinderbolt_juce_base ${ARG_DEPENDS})
    endif()
endfunction()

# tinderbolt_add_program(<target> OUTPUT <file name> SOURCES ... [DEPENDS ...])
function(tinderbolt_add_program target)
    cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    tinderbolt_project_settings(${target})
    target_link_libraries(${target} PRIVATE tinderbolt_juce ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${ARG_OUTPUT}"
        RUNTIME_OUTPUT_DIRECTORY "${TINDERBOLT_PROGRAM_DIR}")
endfunction()

# tinderbolt_add_test(<target> SOURCES ... [DEPENDS ...] [LABELS ...] [TIMEOUT seconds]
#                     [PREFIX text] [FIXTURES ...] [PROPERTIES name value ...] [I386])
# A GoogleTest executable whose cases ctest runs one by one; the shared main starts JUCE's
# message manager on the test's main thread. FIXTURES names ctest fixtures (such as those of
# tinderbolt_add_reference_fixture) that must run before every case; PROPERTIES are further
# ctest properties of every case (an environment variable, RUN_SERIAL). I386 marks a test whose
# cases start 32-bit children: where the kernel runs no i386 programs it runs through qemu-i386
# (tests/common/run_i386.sh).
function(tinderbolt_add_test target)
    cmake_parse_arguments(ARG "I386" "TIMEOUT;PREFIX;EMULATOR" "SOURCES;DEPENDS;LABELS;FIXTURES;PROPERTIES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    tinderbolt_project_settings(${target})
    target_link_libraries(${target} PRIVATE tinderbolt_test_main ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
    # The label "tsan" marks the concurrency runs that CI repeats under ThreadSanitizer, the label
    # "asan" the suites that read untrusted input, which CI repeats under AddressSanitizer and
    # UndefinedBehaviorSanitizer; they are collected so that those runs build only what they need.
    if("tsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY TINDERBOLT_TSAN_TEST_TARGETS ${target})
    endif()
    if("asan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY TINDERBOLT_ASAN_TEST_TARGETS ${target})
    endif()
    # Window tests each get an X server of their own (tests/common/own_display.sh).
    set(emulator "")
    if(ARG_I386 AND TARGET tinderbolt32)
        list(APPEND emulator "${PROJECT_SOURCE_DIR}/tests/common/run_i386.sh" --probe
             "${TINDERBOLT_PROGRAM_DIR}/Tinderbolt Scanner32")
    endif()
    if("ui" IN_LIST ARG_LABELS OR "app" IN_LIST ARG_LABELS OR "companions" IN_LIST ARG_LABELS)
        list(APPEND emulator "${PROJECT_SOURCE_DIR}/tests/common/own_display.sh")
    endif()
    # A wrapper of the test's own (EMULATOR), e.g. a private session bus, runs innermost.
    if(ARG_EMULATOR)
        list(APPEND emulator "${ARG_EMULATOR}")
    endif()
    if(emulator)
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
    endif()
    if(ARG_FIXTURES)
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            TEST_PREFIX "${ARG_PREFIX}"
            WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED "${ARG_FIXTURES}" ${ARG_PROPERTIES})
    else()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            TEST_PREFIX "${ARG_PREFIX}"
            WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
    endif()
    # The labels are set by a script of their own, run after the discovered cases are added:
    # the discovery flattens a list given among its PROPERTIES, so a second label would be taken
    # for a property name.
    if(ARG_LABELS)
        set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
        file(WRITE "${labels_script}"
            "if(${target}_TESTS)\n"
            "    set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
    endif()
endfunction()

# The Debian python3, which has numpy and scipy for independent reference computations.
find_program(TINDERBOLT_REFERENCE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TINDERBOLT_REFERENCE_PYTHON)
    find_program(TINDERBOLT_REFERENCE_PYTHON python3 REQUIRED)
endif()

# tinderbolt_add_reference_fixture(<fixture> SCRIPT <python file> OUTPUT <folder> [LABELS ...])
# A ctest case that runs the script with the output folder as its argument, set up as the
# fixture <fixture> for the tests that compare against the files it writes.
function(tinderbolt_add_reference_fixture fixture)
    cmake_parse_arguments(ARG "" "SCRIPT;OUTPUT" "LABELS" ${ARGN})
    add_test(NAME ${fixture} COMMAND "${TINDERBOLT_REFERENCE_PYTHON}" "${ARG_SCRIPT}" "${ARG_OUTPUT}")
    set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} LABELS "${ARG_LABELS}" TIMEOUT 120)
endfunction()

# tinderbolt_add_benchmark(<target> SOURCES ... [DEPENDS ...])
# A Google Benchmark program in build/bench/, run by hand (TINDERBOLT_BUILD_BENCHMARKS=ON): one
# line in a bench/<Name>.cmake part.
function(tinderbolt_add_benchmark target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${target} ${ARG_SOURCES})
    tinderbolt_project_settings(${target})
    target_link_libraries(${target} PRIVATE tinderbolt_juce_base benchmark::benchmark ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
endfunction()
