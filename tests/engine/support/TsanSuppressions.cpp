// Races ThreadSanitizer finds inside JUCE itself, which the engine cannot mend: JUCE's JACK
// device updates its active-channel sets on the opening thread while its process callback
// reads them. Compiled into the test programs; only a ThreadSanitizer build asks for it.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce_linux_JackAudio.cpp\n";
}
#endif
