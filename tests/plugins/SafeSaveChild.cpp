// Saves two alternating documents to the file named on the command line until it is killed.

#include "app/XmlFileHelpers.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 1;

    // The argument is decoded as UTF-8, so paths with other than ASCII characters work.
    const juce::File target { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    juce::XmlElement docs[2] { juce::XmlElement ("song"), juce::XmlElement ("song") };
    for (int d = 0; d < 2; ++d)
    {
        docs[d].setAttribute ("version", d == 0 ? "old" : "new");
        // Note 3 reads 3 in the old document and 6 in the new, so a mix of both would show.
        for (int i = 0; i < 4000; ++i)
            docs[d].createNewChildElement ("note")->setAttribute ("n", i * (d + 1));
        docs[d].setAttribute ("count", 4000);
    }

    for (long round = 0;; ++round)
    {
        if (! SaveXmlFileSafely (docs[round % 2], target, false))
            return 2;
        // Sent after the first save has succeeded, and flushed because output to a pipe is
        // buffered.
        if (round == 0)
        {
            std::puts ("ready");
            std::fflush (stdout);
        }
    }
}
