/*
 * Builds one shared format manager on the first call and never deletes it.
 */
#include "instruments/seams/ProgramAudioFormats.h"

juce::AudioFormatManager& GetProgramAudioFormatManager()
{
    static juce::AudioFormatManager* manager = [] {
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}
