# Helpers that give every project library, program and test the same settings.

include(CMakeParseArguments)

function(tinderbolt_project_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(TINDERBOLT_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# tinderbolt_add_library(<name> SOURCES ... [DEPENDS ...])
# One static library per subsystem folder.
function(tinderbolt_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tinderbolt_project_settings(${name})
    target_link_libraries(${name} PUBLIC tinderbolt_juce ${ARG_DEPENDS})
endfunction()

# tinderbolt_add_program(<target> OUTPUT <file name> SOURCES ... [DEPENDS ...])
function(tinderbolt_add_program target)
    cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    tinderbolt_project_settings(${target})
    target_link_libraries(${target} PRIVATE tinderbolt_juce ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${ARG_OUTPUT}"
        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endfunction()

# tinderbolt_add_test(<target> SOURCES ... [DEPENDS ...] [LABELS ...] [TIMEOUT seconds]
#                     [PROPERTIES name value ...])
# A GoogleTest executable whose cases ctest runs one by one; the shared main starts JUCE's
# message manager on the test's main thread. PROPERTIES are further ctest properties of every
# case (a fixture, an environment variable).
function(tinderbolt_add_test target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LABELS;PROPERTIES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    tinderbolt_project_settings(${target})
    target_link_libraries(${target} PRIVATE tinderbolt_test_main ${ARG_DEPENDS})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
        PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
endfunction()
