/*
 * Checks the pitch mapping of ScaleLockSettings against a second, simpler implementation that
 * works from lists of intervals, over each mode, key and MIDI pitch. Further tests pin down single
 * examples and limits, the XML form, and the move of a pattern's notes from one scale to another.
 * The oracle lists the scale's pitches over many octaves and steps along that list, so it shares
 * no arithmetic with the class beyond the rules it spells out.
 */
#include "ModelTestHelpers.h"

#include "model/ContentXmlNames.h"

#include <algorithm>
#include <set>

using namespace ModelTest;

namespace
{
// The oracle knows only the modes' interval lists.
const std::vector<std::vector<int>> intervals = {
    { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 4, 7, 9 },
    { 0, 2, 3, 5, 7, 9, 10 }, { 0, 1, 3, 5, 7, 8, 10 }, { 0, 2, 4, 6, 7, 9, 11 }, { 0, 2, 4, 5, 7, 9, 10 },
    { 0, 1, 3, 5, 6, 8, 10 }, { 0, 2, 3, 6, 7, 8, 10 }, { 0, 3, 4, 7, 8, 11 }, { 0, 2, 3, 5, 6, 8, 9, 11 },
    { 0, 1, 4, 5, 7, 8, 11 }, { 0, 1, 4, 5, 6, 9, 11 }, { 0, 2, 3, 5, 8 }, { 0, 1, 5, 7, 8 },
    { 0, 1, 4, 5, 7, 8, 10 }, { 0, 0, 0, 0, 0, 0, 0 },
};

// In C++ the remainder keeps the sign of the dividend, so -1 % 12 is -1; adding 12 and reducing
// again gives 11.
int mod12 (int p) { return ((p % 12) + 12) % 12; }

struct Oracle
{
    // Key 12 gets the same root as key 0 through the remainder.
    Oracle (int key, int mode) : k (key % 12), iv (intervals[(size_t) mode])
    {
        // An eighth note lies outside the scale.
        for (size_t i = 0; i < std::min<size_t> (iv.size(), 7); ++i)
            members.insert (mod12 (k + iv[i]));
        // The octaves reach far enough on both sides that eight steps from a pitch between 0 and
        // 127 stay inside the list, even with five notes to the octave.
        for (int m = -3; m <= 13; ++m)
            for (int i : iv)
                all.push_back (12 * m + k + i);
        // Sorting has to come first, since std::unique removes only neighbouring duplicates. For
        // mode 17 its seven equal intervals shrink to one note per octave.
        std::sort (all.begin(), all.end());
        all.erase (std::unique (all.begin(), all.end()), all.end());
    }

    bool inScale (int p) const { return members.count (mod12 (p)) > 0; }

    // Walks down to the nearest scale note and then moves along the sorted list: in C major 61
    // falls to 60, and one step up gives 62. The caller must keep the steps within the list, as
    // there is no range check.
    int transpose (int p, int steps) const
    {
        int base = p;
        while (! inScale (base))
            --base;
        const auto at = std::find (all.begin(), all.end(), base) - all.begin();
        return all[(size_t) (at + steps)];
    }

    // A white key picks a scale degree and a black key takes that of the white key below it. Short
    // scales repeat their last note: in C with mode 3, 71 has degree 6, limited to 4, and gives
    // 69. Keys 6 to 11 sound an octave lower, so in key 7 pitch 60 becomes 48 + 7 = 55.
    int keyToScale (int p, int key) const
    {
        static const int majorDegree[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
        const int j = std::min<int> (majorDegree[mod12 (p)], (int) iv.size() - 1);
        // Rounds towards the lower octave for negative pitches too: -1 gives -((1 + 11) / 12) =
        // -1, where plain division would give 0.
        const int octave = (p >= 0 ? p / 12 : -((-p + 11) / 12)) - (key >= 6 && key < 12 ? 1 : 0);
        return 12 * octave + k + iv[(size_t) j];
    }

    int k;
    std::vector<int> iv;
    // Pitch classes from 0 to 11, at most seven of them, while the list below holds absolute
    // pitches and keeps an eighth note.
    std::set<int> members;
    std::vector<int> all;
};
} // namespace

TEST (ScaleLock, EveryModeKeyAndPitchAgreesWithTheIntervalTable)
{
    for (int mode = 0; mode < ScaleLockSettings::numModes; ++mode)
    {
        // Guards the table itself: a mode whose list has another length would make the later
        // comparisons meaningless.
        ASSERT_EQ (ScaleLockSettings::GetModeIntervals (mode).size(), (int) intervals[(size_t) mode].size());

        for (int key = 0; key < ScaleLockSettings::numKeys; ++key)
        {
            ScaleLockSettings lock;
            lock.SetMode (mode);
            lock.SetKey (key);
            lock.SetActive (true);
            const Oracle oracle (key, mode);
            const auto where = [&] { return "mode " + std::to_string (mode) + " key " + std::to_string (key); };

            // Starts below every possible index, so the first scale note of each key passes the
            // comparison.
            int lastIndex = std::numeric_limits<int>::min();
            for (int p = 0; p <= 127; ++p)
            {
                ASSERT_EQ (lock.IsInScale (p), oracle.inScale (p)) << where() << " pitch " << p;
                ASSERT_EQ (lock.MapKeyToScale (p), oracle.keyToScale (p, key)) << where() << " pitch " << p;

                if (! oracle.inScale (p))
                    continue;

                const int index = lock.GetScaleIndex (p);
                // Indices must rise strictly with the pitch, so two scale notes never share one.
                ASSERT_GT (index, lastIndex) << where() << " pitch " << p;
                lastIndex = index;

                // The round trip holds only for scale notes, because several outside pitches can
                // land on the same note.
                ASSERT_EQ (lock.MapKeyToScale (lock.MapScaleToKey (p)), p) << where() << " pitch " << p;

                // Mode 17 has a single distinct note per octave in the oracle but seven entries in
                // its interval list, so steps are not compared.
                if (mode == 17)
                    continue;
                for (int steps = -8; steps <= 8; ++steps)
                    ASSERT_EQ (lock.TransposeInScale (p, steps), oracle.transpose (p, steps))
                        << where() << " pitch " << p << " steps " << steps;
            }

            // Pitches outside the scale step from the scale note below them.
            for (int p = 0; p <= 127 && mode != 17; ++p)
                ASSERT_EQ (lock.TransposeInScale (p, 1), oracle.transpose (p, 1)) << where() << " pitch " << p;
        }
    }
}

TEST (ScaleLock, ExamplesAndLimits)
{
    ScaleLockSettings lock;
    EXPECT_TRUE (lock.IsInScale (61)) << "inactive: every pitch";
    EXPECT_EQ (lock.MapKeyToScale (61), 61);
    // An inactive lock moves by semitones: 60 + 3 = 63.
    EXPECT_EQ (lock.TransposeInScale (60, 3), 63);
    EXPECT_EQ (lock.GetScaleIndex (61), 61);

    lock.SetActive (true);
    EXPECT_EQ (lock.MapKeyToScale (61), 60) << "C# plays C";
    EXPECT_EQ (lock.MapKeyToScale (66), 65) << "F# plays F";
    for (int c : { 1, 3, 6, 8, 10 })
        EXPECT_TRUE (lock.IsClassOutside (c)) << c;
    // An outside class reports the degree of the scale note just below it.
    EXPECT_EQ (lock.GetDegreeOfClass (1), 0);
    EXPECT_EQ (lock.GetDegreeOfClass (3), 1);
    EXPECT_EQ (lock.GetDegreeOfClass (6), 3);
    EXPECT_EQ (lock.GetDegreeOfClass (8), 4);
    EXPECT_EQ (lock.GetDegreeOfClass (10), 5);
    // Pitches outside the MIDI range count as in the scale: 128 has class 8, which was found
    // outside just above.
    EXPECT_TRUE (lock.IsInScale (128));
    EXPECT_TRUE (lock.IsInScale (-1));

    lock.SetKey (2);
    EXPECT_EQ (lock.MapKeyToScale (60), 62);
    EXPECT_EQ (lock.MapKeyToScale (71), 73);
    EXPECT_EQ (lock.MapScaleToKey (73), 71);
    EXPECT_EQ (lock.TransposeInScale (71, 1), 73) << "B up one in D major";
    EXPECT_EQ (lock.TransposeInScale (62, -1), 61) << "D down one in D major";

    lock.SetKey (7);
    // In key 7 the keyboard's C plays the G below it, not the one above.
    EXPECT_EQ (lock.MapKeyToScale (60), 55);

    lock.SetKey (1);
    // In C sharp major pitch 0 is the seventh note of an octave that starts below 0, so its key is
    // -1. The next line maps it back.
    EXPECT_EQ (lock.MapScaleToKey (0), -1);
    EXPECT_EQ (lock.MapKeyToScale (-1), 0) << "a pitch below 0 maps by its own octave";

    lock.SetKey (20);
    EXPECT_EQ (lock.GetKey(), 12);
    lock.SetMode (-3);
    EXPECT_EQ (lock.GetMode(), 0);
    EXPECT_EQ (ScaleLockSettings::KeyName (12), "");
    EXPECT_EQ (ScaleLockSettings::ModeName (17), "");
    EXPECT_EQ (ScaleLockSettings::ShortModeName (2), "H. Minor");

    lock.SetKey (0);
    lock.SetMode (3);
    EXPECT_EQ (lock.TransposeInScale (62, 5), 74) << "pentatonic: five steps are an octave";

    // Mode 11 in C#: C is the eighth note, outside, and the degrees stay below 7.
    lock.SetKey (1);
    lock.SetMode (11);
    EXPECT_FALSE (lock.IsInScale (60));
    for (int c = 0; c < 12; ++c)
        EXPECT_LT (lock.GetDegreeOfClass (c), 7) << c;
    // The eighth note is treated as the seventh, which lies at 58 here (1 + 9 = 10, the class of
    // 58).
    EXPECT_EQ (lock.MapKeyToScale (lock.MapScaleToKey (60)), lock.MapKeyToScale (lock.MapScaleToKey (58)));
}

TEST (ScaleLock, XmlReadsTheFirstChildAndKeepsMissingValues)
{
    ScaleLockSettings lock;
    lock.SetActive (true);
    lock.SetKey (5);
    lock.SetMode (3);

    juce::XmlElement song ("song");
    lock.WriteXml (song);
    auto* child = song.getChildByName (ContentXml::scaleLock);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getIntAttribute ("active"), 1);
    EXPECT_EQ (child->getIntAttribute ("key"), 5);
    EXPECT_EQ (child->getIntAttribute ("mode"), 3);

    ScaleLockSettings read;
    read.ReadXml (song);
    EXPECT_TRUE (read.IsActive());
    EXPECT_EQ (read.GetKey(), 5);
    EXPECT_EQ (read.GetMode(), 3);
    EXPECT_EQ (read.GetNoteCount(), 5);

    // Only the key is given, and 40 is limited to 12. The object already holds mode 3 and is
    // active, so a reader that reset missing values to defaults would be caught.
    auto partial = juce::parseXML ("<song><scale_lock key=\"40\"/></song>");
    read.ReadXml (*partial);
    EXPECT_EQ (read.GetKey(), 12);
    EXPECT_EQ (read.GetMode(), 3);
    EXPECT_TRUE (read.IsActive());

    auto none = juce::parseXML ("<song/>");
    read.ReadXml (*none);
    EXPECT_EQ (read.GetKey(), 12);
}

TEST (ScaleLock, RemappingToAnotherScaleDropsNoNote)
{
    // The pitches crowd the ends of the range, where a new key can push notes out: by the mapping
    // above, 127 going from C to F would become 120 + 5 + 7 = 132, and 0 going from C to G would
    // become -5.
    struct Case { int fromKey, toKey; std::vector<int> pitches; };
    const Case cases[] = { { 0, 5, { 0, 60, 119, 120, 124, 125, 127 } }, { 0, 7, { 0, 1, 2, 3, 4, 60, 127 } }, { 1, 0, { 0, 1, 127 } } };

    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
        ScaleLockSettings from;
        from.SetKey (c.fromKey);
        from.SetActive (true);
        // The old scale is not passed to RemapNotesToScale; the pattern has to know it beforehand.
        pattern->SetScaleLock (from);

        // Each note starts on its own beat and lasts half of one, so notes that land on the same
        // pitch do not overlap.
        for (size_t i = 0; i < c.pitches.size(); ++i)
            pattern->AddNote (c.pitches[i], (double) i, i + 0.5);

        ScaleLockSettings to;
        to.SetKey (c.toKey);
        to.SetActive (true);
        pattern->RemapNotesToScale (to);

        EXPECT_EQ (pattern->GetNotes()->GetNoteCount(), (int) c.pitches.size()) << c.fromKey << "->" << c.toKey;
        EXPECT_TRUE (IsConsistent (*pattern->GetNotes()));
        // The pattern takes over the new scale together with the moved notes.
        EXPECT_EQ (pattern->GetScaleLock().GetKey(), c.toKey);
    }

    // Degrees map to degrees: B, the seventh of C major, becomes E, the seventh of F major.
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    ScaleLockSettings c;
    c.SetActive (true);
    pattern->SetScaleLock (c);
    pattern->AddNote (71, 0, 1);
    ScaleLockSettings f;
    f.SetKey (5);
    f.SetActive (true);
    pattern->RemapNotesToScale (f);
    // 71 is degree 6 in the octave that starts at 60, so it becomes 60 + 5 + 11 = 76.
    EXPECT_EQ (pattern->GetNoteCountAtPitch (76), 1);
}
