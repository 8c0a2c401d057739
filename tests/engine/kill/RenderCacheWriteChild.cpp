// Writes the render cache of one audio file over and over, two renders of it in turn (at the
// stretch ratios 1 and 0.5, by varispeed), until it is killed. Before the loop it leaves each
// version's complete cache beside the audio file ("render-0.wav" and "render-1.wav") and
// prints "ready", so that the test knows what a whole cache looks like.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioTimeStretchRenderJob.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const juce::File audio { juce::String::fromUTF8 (argv[1]) };
    GetOptions().SetDefaults();
    GetOptions().CreateLibraryFolders (juce::String::fromUTF8 (argv[2]));
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);

    const double originalTempi[2] = { 120.0, 60.0 };
    AudioMemoryPlayer::Ptr players[2];
    const auto cache = AudioTimeStretchRenderJob::RenderCacheFileFor (audio);
    for (int v = 0; v < 2; ++v)
    {
        players[v] = new AudioMemoryPlayer();
        players[v]->SetSongTempo (120.0);
        players[v]->SetOriginalTempo (originalTempi[v]);
        players[v]->SetTimeStretching (true);
        players[v]->SetPreservePitch (false);
        players[v]->Load (audio, 120.0, nullptr);
        if (! players[v]->IsReady() || players[v]->GetStretchJob().GetRenderCount() != 1)
            return 3;
    }
    for (int v = 0; v < 2; ++v)
        if (! AudioTimeStretchRenderJob::SaveRenderCache (*players[v], audio)
            || ! cache.copyFileTo (audio.getSiblingFile ("render-" + juce::String (v) + ".wav")))
            return 4;

    std::cout << "ready" << std::flush;
    for (int i = 0;; ++i)
        AudioTimeStretchRenderJob::SaveRenderCache (*players[i & 1], audio);
}
