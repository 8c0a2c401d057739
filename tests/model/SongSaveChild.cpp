// Saves one large song to the file named on the command line through the song's own save, two
// versions in turn, until it is killed. Before the loop it leaves each version's complete bytes
// beside the song as "<file>.old" and "<file>.new" and prints "ready"; after each later save it
// prints "saved".

#include "app/WorkerThreadPool.h"
#include "model/SongData.h"
#include "tests/common/ServerHarness.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    CreateWorkerThreadPools();
    const juce::File target { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const auto path = target.getFullPathName();

    ServerHarness harness;
    auto* song = harness.AddSong (target.getFileNameWithoutExtension());
    for (int t = 0; t < 24; ++t)
    {
        auto* track = harness.AddTrack (song, "Keys " + juce::String (t));
        for (int p = 0; p < 24; ++p)
        {
            auto* pattern = harness.AddPattern (track, p * 4.0, p * 4.0 + 4.0);
            const ScopedServerLock sl;
            for (int n = 0; n < 64; ++n)
                pattern->AddNote (36 + (t + p + n) % 48, n * 0.0625, n * 0.0625 + 0.05);
        }
    }

    const double tempos[] { 100.0, 140.0 };
    auto save = [&] (int version)
    {
        {
            const ScopedServerLock sl;
            song->SetBpm (tempos[version]);
        }
        return song->Save (path);
    };

    if (! save (0) || ! target.copyFileTo (target.withFileExtension (target.getFileExtension() + ".old"))
        || ! save (1) || ! target.copyFileTo (target.withFileExtension (target.getFileExtension() + ".new")))
        return 2;
    std::puts ("ready");
    std::fflush (stdout);

    for (long round = 0;; ++round)
    {
        if (! save ((int) (round % 2)))
            return 3;
        std::puts ("saved");
        std::fflush (stdout);
    }
}
