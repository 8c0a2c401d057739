# The 32-bit x86 build on a 64-bit Debian machine: gcc's multilib and the i386 packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# SSE arithmetic, so floating point matches the 64-bit build's.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# JUCE's CMake package is the 64-bit one: module sources and a host tool, no 32-bit code.
file(GLOB TINDERBOLT_JUCE_PACKAGE /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if(TINDERBOLT_JUCE_PACKAGE)
    list(GET TINDERBOLT_JUCE_PACKAGE 0 JUCE_DIR)
endif()
set(JUCE_TARGET_ARCHITECTURE i386)
