/*
 * Looks at running programs from outside, by starting X command-line tools and cutting values out
 * of their text. A window's name leads to its line in the tree, the id in that line to the
 * window's details, and Field takes single numbers from those. A tool that cannot start gives
 * empty text.
 */
#include "tests/companions/common/CompanionTestSupport.h"

#include "tests/common/TestSupport.h"

namespace CompanionTest
{
juce::String RunTool (const juce::StringArray& arguments)
{
    juce::ChildProcess tool;
    if (! tool.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    return tool.readAllProcessOutput();
}

juce::String FindWindowLine (const juce::String& name)
{
    juce::StringArray lines;
    lines.addLines (RunTool ({ "xwininfo", "-root", "-tree" }));
    // The quotes make the whole name match: "Mix" does not find "Mixer".
    for (auto& line : lines)
        if (line.contains ("\"" + name + "\""))
            return line;
    return {};
}

juce::String WindowInfo (const juce::String& name)
{
    const auto line = FindWindowLine (name);
    if (line.isEmpty())
        return {};
    // The trimmed line starts with the id, so 0x1e00007 "Mixer" gives 0x1e00007.
    return RunTool ({ "xwininfo", "-id", line.trim().upToFirstOccurrenceOf (" ", false, false) });
}

int Field (const juce::String& xwininfo, const char* label)
{
    // A missing label leaves empty text, which reads as 0.
    return xwininfo.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue();
}

int ScreenPixel (int x, int y)
{
    const auto text = RunTool ({ "sh", "-c", "xwd -root -silent | convert xwd:- -crop 1x1+" + juce::String (x) + "+"
                                                 + juce::String (y) + " -depth 8 txt:-" });
    if (! text.contains ("  #"))
        return -1;
    // For "#0E1520" the six digits give 0x0E1520.
    return text.fromFirstOccurrenceOf ("  #", false, false).substring (0, 6).getHexValue32();
}

juce::File Program (const juce::String& name)
{
    return GetBinaryDirectory().getChildFile ("bin").getChildFile (name);
}
} // namespace CompanionTest
