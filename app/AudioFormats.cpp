#include "app/AudioFormats.h"

juce::AudioFormatManager& GetAudioFormatManager()
{
    static juce::AudioFormatManager* const manager = []
    {
        // Never destroyed: readers may still be opened by threads that outlive static teardown.
        auto* m = new juce::AudioFormatManager();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioFileReader (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (GetAudioFormatManager().createReaderFor (file));
}
