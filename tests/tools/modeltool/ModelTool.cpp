// modeltool roundtrip IN OUT   reads IN with the model's reader for its root element (or a lesson's) and writes
//                              the object back to OUT (through the safe writer)
// modeltool canon FILE         prints FILE in canonical form
// modeltool compare A B        exit 0 when A and B are equal in canonical form, else prints both
//
// Canonical form: attributes sorted by name; numbers compared by value (float fields at float
// precision); uids renamed by first appearance, so references between objects must still agree.

#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonXmlNames.h"
#include "model/ClipSceneListData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/SwingPreset.h"

#include <iostream>
#include <map>

namespace
{
// Attributes the model keeps in single precision.
const juce::StringArray floatFields { "gain", "volume", "pan", "strength" };

// Accepts 32 hex digits with or without hyphens, so both the plain form and the 36-character form
// count.
bool isUid (const juce::String& text)
{
    const auto hex = text.removeCharacters ("-");
    return hex.length() == 32 && hex.containsOnly ("0123456789abcdefABCDEF") && text.length() >= 32;
}

// At least one digit is required, so a lone "-" or "e" remains text.
bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! t.containsAnyOf ("0123456789"))
        return false;
    return juce::String (t.getDoubleValue()).isNotEmpty();
}

// The uid test must come first, because a uid made up of decimal digits alone would also pass as a
// number.
juce::String canonicalValue (const juce::String& name, const juce::String& value, std::map<juce::String, int>& uids)
{
    if (isUid (value))
    {
        // Case and hyphens are removed so that two spellings of one uid share an entry.
        const auto key = value.toLowerCase().removeCharacters ("-");
        // The first new uid becomes uid#1, the next uid#2, and a repeated one gets its earlier
        // number. A reference therefore prints the same label as the object it points to.
        auto found = uids.find (key);
        if (found == uids.end())
            found = uids.emplace (key, (int) uids.size() + 1).first;
        return "uid#" + juce::String (found->second);
    }
    if (isNumber (value))
    {
        const double v = value.getDoubleValue();
        // Nine digits tell any two floats apart and seventeen any two doubles. "1.0" and "1" both
        // print as 1, and a gain of "0.1" equals one of "0.100000001" because both round to the
        // same float.
        char buffer[64];
        if (floatFields.contains (name))
            std::snprintf (buffer, sizeof (buffer), "%.9g", (double) (float) v);
        else
            std::snprintf (buffer, sizeof (buffer), "%.17g", v);
        return buffer;
    }
    return value;
}

// Writes one element per line, indented two spaces per level, then its children in file order.
// Attribute order is evened out, but swapped children do count as a difference.
void canonical (const juce::XmlElement& e, int depth, std::map<juce::String, int>& uids, juce::String& out)
{
    if (e.isTextElement())
    {
        // Trimmed, and dropped when blank, so indentation and line breaks between elements make no
        // difference.
        const auto text = e.getText().trim();
        if (text.isNotEmpty())
            out << juce::String::repeatedString ("  ", depth) << "\"" << text << "\"\n";
        return;
    }

    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    names.sort (false);

    out << juce::String::repeatedString ("  ", depth) << "<" << e.getTagName();
    // Uids are numbered in document order (attribute order as written), then listed sorted.
    std::map<juce::String, juce::String> values;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        values[e.getAttributeName (i)] = canonicalValue (e.getAttributeName (i), e.getAttributeValue (i), uids);
    for (const auto& n : names)
        out << " " << n << "=\"" << values[n] << "\"";
    out << ">\n";
    // The same uid map goes down through the whole tree, so numbering carries on across elements.
    for (auto* child : e.getChildIterator())
        canonical (*child, depth + 1, uids, out);
}

// The readers' own guarded entry: a damaged file fails the round trip instead of shrinking.
std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    juce::String error;
    auto root = ParseWholeXmlFile (file, &error);
    if (root == nullptr)
        std::cerr << file.getFullPathName() << ": " << error << "\n";
    return root;
}

// A file that parses gives at least its root tag, so an empty result means it could not be read.
// Each file gets a new uid map, which makes numbering start at 1 for both sides of a comparison.
juce::String canonicalText (const juce::File& file)
{
    auto root = parse (file);
    if (root == nullptr)
        return {};
    std::map<juce::String, int> uids;
    juce::String out;
    canonical (*root, 0, uids, out);
    return out;
}

// The root tag selects the reader. Returns 0 on success, 2 when IN cannot be parsed, 3 when the
// reader refuses it, 4 when writing fails and 5 when no reader fits.
int roundTrip (const juce::File& in, const juce::File& out)
{
    auto root = parse (in);
    if (root == nullptr)
        return 2;

    // Carries the root tag of the input, and the model's writer fills in the rest.
    juce::XmlElement result (root->getTagName());
    const auto tag = root->getTagName();

    if (tag == SongXml::song)
    {
        // Loaded and written under the path of OUT, not of IN.
        SongData::Ptr song (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        if (! song->Load (root.get(), out.getFullPathName(), &context))
        {
            std::cerr << "the song did not load: " << song->GetLastError() << "\n";
            return 3;
        }
        MovedFilesMap moved;
        // The short circuit matters: file moves are carried out only after the XML was built
        // without error, and before OUT itself is saved at the end.
        if (! song->WriteXml (result, out.getFullPathName(), moved) || ! moved.CarryOut())
            return 4;
    }
    else if (tag == SongXml::set)
    {
        SetData::Ptr set (new SetData());
        if (! set->ReadXml (root.get(), out))
        {
            std::cerr << "the set did not load: " << set->GetLastError() << "\n";
            return 3;
        }
        MovedFilesMap moved;
        if (! set->WriteXml (result, out.getFullPathName(), moved) || ! moved.CarryOut())
            return 4;
    }
    else if (tag == SongXml::clipSceneList)
    {
        ClipSceneListData::Ptr scenes (new ClipSceneListData());
        if (! scenes->ReadXml (root.get()))
            return 3;
        scenes->WriteXml (&result);
    }
    else if (tag == SongXml::swingPreset)
    {
        SwingPreset preset;
        preset.ReadXml (*root);
        preset.WriteXml (result);
    }
    else if (tag == LessonXml::lesson)
    {
        LessonData lesson;
        // The lesson reader opens the file by path itself, so the tree parsed above served here
        // only to check the file and find its root tag.
        if (! lesson.Load (in.getFullPathName()))
        {
            std::cerr << lesson.GetLastError() << "\n";
            return 3;
        }
        lesson.WriteXml (result);
    }
    else if (tag == SongXml::recentlyOpenedList)
    {
        // The real list reader and writer, on the library's "User" folder.
        const auto user = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User));
        // The manager is given no path, so IN is copied to the list's place in the "User" folder
        // first. It also writes that file itself, which is why this branch copies the result to
        // OUT and returns without the common save.
        in.copyFileTo (user.getChildFile ("recently_opened.xml"));
        SetManager manager;
        manager.LoadRecentlyOpened();
        manager.SaveRecentlyOpened();
        return user.getChildFile ("recently_opened.xml").copyFileTo (out) ? 0 : 4;
    }
    else
    {
        std::cerr << "no reader for \"" << tag << "\"\n";
        return 5;
    }

    return SaveXmlFileSafely (result, out, false) ? 0 : 4;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto usage = "usage: modeltool roundtrip IN OUT | canon FILE | compare A B\n";
    if (args.isEmpty())
    {
        std::cerr << usage;
        return 1;
    }

    auto path = [] (const juce::String& text) { return juce::File::getCurrentWorkingDirectory().getChildFile (text); };

    if (args[0] == "roundtrip" && args.size() == 3)
    {
        // Points the library at a temporary folder, so a round trip of the recently opened list
        // works there and not on the user's own library.
        juce::TemporaryFile library;
        GetOptions().CreateLibraryFolders (library.getFile().getFullPathName());
        const int result = roundTrip (path (args[1]), path (args[2]));
        // Deleted with its contents here, because the temporary file's own clean-up does not
        // remove a folder that still has files in it.
        library.getFile().deleteRecursively();
        return result;
    }
    if (args[0] == "canon" && args.size() == 2)
    {
        // When the file cannot be read, nothing goes to the standard output and the parser's
        // message is on the error stream.
        std::cout << canonicalText (path (args[1]));
        return 0;
    }
    if (args[0] == "compare" && args.size() == 3)
    {
        const auto a = canonicalText (path (args[1])), b = canonicalText (path (args[2]));
        // Two unreadable files both give empty text, and the first test keeps them from passing as
        // equal.
        if (a.isNotEmpty() && a == b)
            return 0;
        std::cerr << "--- " << args[1] << "\n" << a << "--- " << args[2] << "\n" << b;
        return 1;
    }
    // Reached for an unknown command or a wrong number of arguments. The exit code is 1, the same
    // as for a comparison that found a difference.
    std::cerr << usage;
    return 1;
}
