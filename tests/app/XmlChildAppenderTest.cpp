/*
 * Checks that children gathered by an appender join their parent only on Finish or on destruction,
 * behind the existing ones and in the order made.
 */
#include "app/XmlChildAppender.h"

#include <gtest/gtest.h>

namespace
{
// Puts the children into one string, with text elements in quotes, so a single comparison covers
// both order and kind.
juce::String childTags (const juce::XmlElement& e)
{
    juce::StringArray tags;
    for (auto* child : e.getChildIterator())
        tags.add (child->isTextElement() ? "'" + child->getText() + "'" : child->getTagName());
    return tags.joinIntoString (" ");
}
} // namespace

TEST (XmlChildAppender, ChildrenFollowTheExistingOnesInTheOrderMade)
{
    juce::XmlElement song ("song");
    song.createNewChildElement ("scale_lock");
    song.addTextElement ("text");
    {
        XmlChildAppender appender (song);
        // The new element is returned before it is linked, so its attributes can be set at once.
        appender.Create ("track")->setAttribute ("n", 1);
        appender.Add (std::make_unique<juce::XmlElement> ("bank"));
        // A null element adds nothing: only three children appear after Finish.
        appender.Add (nullptr);
        appender.Create ("track")->setAttribute ("n", 2);
        EXPECT_EQ (childTags (song), "scale_lock 'text'") << "nothing is linked before Finish";

        appender.Finish();
        EXPECT_EQ (childTags (song), "scale_lock 'text' track bank track");

        // A second batch goes behind the first; the destructor links it.
        appender.Create ("swing_preset");
        appender.Create ("live_control_list");
    }
    EXPECT_EQ (childTags (song), "scale_lock 'text' track bank track swing_preset live_control_list");
    // Positions 0 and 1 hold the earlier children and 3 holds the bank, which leaves 2 and 4 for
    // the tracks.
    EXPECT_EQ (song.getChildElement (2)->getIntAttribute ("n"), 1);
    EXPECT_EQ (song.getChildElement (4)->getIntAttribute ("n"), 2);

    // The same document as the framework's append makes, to the byte.
    juce::XmlElement expected ("song");
    expected.createNewChildElement ("scale_lock");
    expected.addTextElement ("text");
    for (const char* tag : { "track", "bank", "track", "swing_preset", "live_control_list" })
        expected.createNewChildElement (tag);
    expected.getChildElement (2)->setAttribute ("n", 1);
    expected.getChildElement (4)->setAttribute ("n", 2);
    EXPECT_EQ (song.toString(), expected.toString());
}
