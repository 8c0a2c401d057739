/*
 * Turns a tree of headers and opcodes, read either from SFZ text or from a bank file, into sounds
 * that each own a stereo copy of their audio at the engine's rate. The two load methods differ in
 * how they get the tree and then share one path. MakePlan walks the headers in order, opens sample
 * files for their rate and length, and works out each region's numbers through PlanRegion. Cut
 * then decodes the samples and copies the regions out. Planning must come first, because it
 * applies the limits on regions and frames before audio is allocated. Problems with single items
 * go to the report, which labels them with the shared reportFile.
 */
#include "instruments/SampleBankLoader.h"

#include "platform/FolderListing.h"

#include "app/AudioFormats.h"
#include "app/FileHelpers.h"
#include "app/Profiler.h"
#include "app/WorkerThreadPool.h"
#include "instruments/SampleBankFile.h"
#include "instruments/SfzNames.h"
#include "instruments/SfzText.h"
#include "engine/ResamplingReader.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
// Decoding goes in blocks of this many frames, so this also sets how long a cancelled job keeps
// working before it notices.
constexpr int chunkFrames = 65536;
constexpr int maxDirectoryEntries = 10000;
// The floor lies below -100 dB, the point from which PlanRegion takes a volume as silence.
constexpr double lowestVolumeDb = -200.0, highestVolumeDb = 24.0;
constexpr int maxTranspose = 127;

// True for a drive letter with a colon ("C:\kick.wav", "c:kick.wav") and for network paths in
// either slash style. The length is tested before the characters are looked at, so an empty text
// gives false.
bool IsWindowsAbsolute (const juce::String& text)
{
    return (text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':')
        || text.startsWith ("\\\\") || text.startsWith ("//");
}

/** The leading integer of a text ("-12abc" gives -12, "abc" gives 0, and digits false);
    false when it does not fit in 32 bits. */
bool LeadingInteger (const juce::String& text, juce::int64& value, bool& digits)
{
    auto p = text.trimStart().getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    juce::int64 v = 0;
    digits = juce::CharacterFunctions::isDigit (*p);
    while (juce::CharacterFunctions::isDigit (*p))
    {
        // The check after every digit keeps v from overflowing 64 bits however long the text is.
        // It looks at the magnitude before the sign is applied, so -2147483648 is refused just
        // like 2147483648, while -2147483647 passes.
        v = v * 10 + (int) (p.getAndAdvance() - '0');
        if (v > (juce::int64) std::numeric_limits<juce::int32>::max())
            return false;
    }

    value = negative ? -v : v;
    return true;
}

/** The leading decimal number of a text (0, and digits false, when it does not start with
    one); false when it is not finite. "nan" and "inf" are not numbers here. */
bool LeadingNumber (const juce::String& text, double& value, bool& digits)
{
    // The extent of the number is found by hand and only that part goes to strtod, which would
    // otherwise also accept "nan", "inf" and hexadecimal. So "0x10" gives 0, from its leading
    // digit.
    const std::string s = text.trimStart().toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const size_t digitsFrom = i;
    while (i < s.size() && std::isdigit ((unsigned char) s[i]))
        ++i;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && std::isdigit ((unsigned char) s[i]); ++i) {}
    // A lone sign or a lone point has no digits: for "-." the scan ends one past digitsFrom on a
    // point. "5." and ".5" both count as numbers.
    digits = ! (i == digitsFrom || (i == digitsFrom + 1 && s[digitsFrom] == '.'));
    if (! digits)
    {
        value = 0.0;
        return true;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        // An exponent is taken only when a digit follows it, so "3e" and "3e+" read as 3 and "3e2"
        // as 300. Something like "1e999" overflows to infinity and fails the final check.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;
        if (j < s.size() && std::isdigit ((unsigned char) s[j]))
            for (i = j; i < s.size() && std::isdigit ((unsigned char) s[i]); ++i) {}
    }

    value = std::strtod (s.substr (0, i).c_str(), nullptr);
    return std::isfinite (value);
}

/** A child of a folder by name, exactly or else ignoring case. */
juce::File ChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name);
    if (exact.exists() || ! folder.isDirectory())
        return exact;

    // The scan gives up after a fixed number of entries, so a huge folder cannot stall the load.
    // The exact name is then returned although it does not exist, and callers test the file
    // themselves.
    int seen = 0;
    for (const auto& entry : FolderListing (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (entry.file.getFileName().equalsIgnoreCase (name))
            return entry.file;
        if (++seen >= maxDirectoryEntries)
            break;
    }

    return exact;
}

/** Walks a relative path from a folder component by component, matching names without regard
    to case where the exact one is missing. */
juce::File ResolveIgnoringCase (const juce::File& base, const juce::String& relativePath)
{
    juce::File f = base;
    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;
        // ".." is handled here because it is a step upwards and not a name to look for in the
        // folder. A component that cannot be found still extends the path, so the result may name
        // nothing.
        f = part == ".." ? f.getParentDirectory() : ChildIgnoringCase (f, part);
    }
    return f;
}
} // namespace

// What planning learns about a usable sample file without decoding it. Opcodes count in
// fileFrames, cut positions in frames, so the two must not be mixed.
struct SampleBankLoader::SampleInfo
{
    juce::File file;
    double rate = 0.0;
    juce::int64 fileFrames = 0;
    juce::int64 frames = 0;   // at the engine rate
};

// One region with its opcodes resolved to numbers, ready for Cut. The start, length and loop
// points are frames at the engine rate, and the loop points count from the region's start, not the
// sample's.
struct SampleBankLoader::RegionPlan
{
    juce::ValueTree properties;
    // Index into Plan::samples.
    int sample = -1;
    bool sliced = false;
    juce::int64 start = 0, length = 0;
    int lowKey = 0, highKey = 127, rootKey = 0, transpose = 0;
    float velocityLow = 0.0f, velocityHigh = 127.0f, gain = 1.0f;
    // Fade-in low and high key, then fade-out low and high key; -1 in both halves of a pair means
    // that fade is off.
    int crossfade[4] { -1, -1, -1, -1 };
    bool loop = false;
    int loopStart = 0, loopEnd = 0;
};

// Everything Cut needs, gathered before any decoding. The map leads from a file's full path to its
// index in samples, or to -1 for a file that was refused, so each file is examined and reported
// once however many regions name it. Regions refer to samples by index, so entries must not be
// reordered or removed.
class SampleBankLoader::Plan
{
public:
    std::vector<SampleInfo> samples;
    std::map<juce::String, int> sampleByPath;
    std::vector<RegionPlan> regions;
    juce::int64 totalFrames = 0;
};

// A rate that is zero, negative, infinite or not a number falls back to 44100, since the engine
// rate is a divisor in the length calculations.
SampleBankLoader::SampleBankLoader (juce::AudioFormatManager& f, double rate, SampleBankLimits l)
    : formats (f),
      engineRate (rate > 0.0 && std::isfinite (rate) ? rate : 44100.0),
      limits (l)
{
}

SampleBankLoader::~SampleBankLoader() = default;

// The audio sits beside the bank and takes its name without the extension, so renaming one file
// alone breaks the pair.
juce::File SampleBankLoader::GetBankSampleFile (const juce::File& bankFile)
{
    return bankFile.getSiblingFile (bankFile.getFileNameWithoutExtension() + SfzNames::bankSampleSuffix
                                    + SfzNames::bankSampleExtension);
}

// The result is emptied before anything can fail, so a caller that wants to keep its old bank must
// pass a separate object. The name is set only on success.
bool SampleBankLoader::LoadSampleBank (const juce::File& sfzFile, SampleBank& result)
{
    result = {};
    reportFile = sfzFile.getFullPathName();

    juce::ValueTree tree (SfzNames::parseTree);
    if (! ParseSfzText (sfzFile, tree, report, limits))
        return false;

    if (! BuildSoundsFromTree (tree, sfzFile, result))
        return false;

    result.name = sfzFile.getFileNameWithoutExtension();
    return true;
}

bool SampleBankLoader::LoadBankFile (const juce::File& bankFile, SampleBank& result)
{
    result = {};
    reportFile = bankFile.getFullPathName();

    const juce::ValueTree tree = ReadSampleBankTree (bankFile, limits, report);
    if (! tree.isValid())
        return false;

    if (! BuildSoundsFromTree (tree, bankFile, result))
        return false;

    result.name = bankFile.getFileNameWithoutExtension();
    return true;
}

juce::File SampleBankLoader::FindSampleFile (const juce::File& anchor, const juce::String& defaultPath,
                                             const juce::String& samplePath, const juce::String& item)
{
    const juce::String text = samplePath.trim();

    // This test must precede the one for a leading slash, because "//server/kick.wav" would
    // otherwise be taken as a path from the root. Only the last component is used and looked up
    // directly in the anchor folder; the default path plays no part.
    if (IsWindowsAbsolute (text))
    {
        const juce::String name = NormaliseSamplePath (text).fromLastOccurrenceOf ("/", false, false);
        report.Add (reportFile, item, text, "Windows path, looked up by its name in the SFZ's folder");
        const auto f = ChildIgnoringCase (anchor, name);
        return IsRegularFile (f) ? f : juce::File();
    }

    const juce::String path = NormaliseSamplePath (text);
    juce::File base = anchor;
    juce::String relative = path;

    // An absolute sample path ignores the default path. Its slash is dropped and the root becomes
    // the base, so the search ignoring case further down can walk it from the top like a relative
    // one.
    if (path.startsWithChar ('/'))
    {
        base = juce::File ("/");
        relative = path.substring (1);
        report.Add (reportFile, item, path, "absolute path, read as an audio file only");
    }
    else if (defaultPath.isNotEmpty())
    {
        const juce::String dp = NormaliseSamplePath (defaultPath.trim());
        if (IsWindowsAbsolute (defaultPath.trim()))
            report.Add (reportFile, item, defaultPath, "Windows default path ignored");
        else if (dp.startsWithChar ('/'))
            base = juce::File (dp);
        else
            base = anchor.getChildFile (dp);
    }

    // Leaving the folder, for example through "../", is reported but does not stop the lookup.
    const auto target = base.getChildFile (relative);
    if (! path.startsWithChar ('/') && ! target.isAChildOf (anchor))
        report.Add (reportFile, item, path, "outside the SFZ's folder, read as an audio file only");

    if (IsRegularFile (target))
        return target;

    // The slower walk ignoring case runs only when the path as written leads to no regular file.
    // An empty result tells the caller that the sample is missing.
    const auto relinked = ResolveIgnoringCase (base, relative);
    if (IsRegularFile (relinked))
        return relinked;

    return {};
}

// The headers are read in order with running state: the default path, the latest group and the
// current sample each apply to what follows them. Returning false refuses the whole bank, while a
// faulty region is only reported and passed over.
bool SampleBankLoader::MakePlan (const juce::ValueTree& tree, const juce::File& file, Plan& plan)
{
    const bool isBank = tree.hasType (SfzNames::bankTree);
    const juce::File anchor = file.getParentDirectory();
    juce::String defaultPath;
    juce::ValueTree groupSet (SfzNames::group);
    int current = -1;
    int regionNumber = 0;

    // Opens the sample a header names and makes it the current one; false when it is missing.
    auto useSample = [&] (const juce::File& f, const juce::String& item, const juce::String& text) -> bool
    {
        if (f == juce::File())
        {
            report.Add (reportFile, item, text, "missing sample");
            return false;
        }

        // The full path is the key, so different spellings that resolve to the same path share one
        // entry.
        const auto key = f.getFullPathName();
        auto known = plan.sampleByPath.find (key);
        if (known == plan.sampleByPath.end())
        {
            // The file check runs before a reader is created, so a refused file is never handed to
            // the format code.
            const auto refusal = CheckAudioFile (f);
            std::unique_ptr<juce::AudioFormatReader> reader (refusal.isEmpty() ? formats.createReaderFor (f) : nullptr);
            int index = -1;

            if (refusal.isNotEmpty())
                report.Add (reportFile, item, key, "refused: " + refusal);
            else if (reader == nullptr)
                report.Add (reportFile, item, key, "not an audio file the program reads");
            else if (! (reader->sampleRate >= limits.lowestSampleRate && reader->sampleRate <= limits.highestSampleRate))
                report.Add (reportFile, item, key, "unsupported sample rate " + juce::String (reader->sampleRate));
            else if (reader->numChannels < 1 || (int) reader->numChannels > limits.maxChannels)
                report.Add (reportFile, item, key, "unsupported channel count " + juce::String (reader->numChannels));
            else if (reader->lengthInSamples <= 0)
                report.Add (reportFile, item, key, "no audio in the file");
            else
            {
                // LoadAndResampleSample computes its length with the same formula, and Cut drops a
                // sample whose length differs from the plan, so the two must change together. For
                // example, 44100 frames at 44100 Hz with an engine rate of 48000 give a ratio of
                // 0.91875 and 48000 frames.
                const double ratio = reader->sampleRate / engineRate;
                const double converted = std::round ((double) reader->lengthInSamples / ratio);
                if (converted > (double) limits.maxSampleFrames)
                    report.Add (reportFile, item, key, "sample longer than " + juce::String (limits.maxSampleFrames) + " frames");
                else
                {
                    index = (int) plan.samples.size();
                    plan.samples.push_back ({ f, reader->sampleRate, reader->lengthInSamples, (juce::int64) converted });
                }
            }

            known = plan.sampleByPath.emplace (key, index).first;
        }

        // A refused file makes the current sample -1 and still counts as found, so later regions
        // that name no sample are skipped too. A missing file returns earlier and leaves the
        // current sample as it was.
        current = known->second;
        return true;
    };

    for (const auto& child : tree)
    {
        const auto type = child.getType().toString();

        if (type == SfzNames::control)
        {
            if (isBank)
                report.Add (reportFile, type, {}, "a bank's control header is ignored");
            else
                defaultPath = child[SfzNames::defaultPath].toString();
        }
        else if (type == SfzNames::global)
        {
            if (! child.hasProperty (SfzNames::sample))
                continue;

            const juce::String text = child[SfzNames::sample].toString();
            if (isBank)
            {
                const auto own = GetBankSampleFile (file);
                if (text != own.getFileName())
                    report.Add (reportFile, type, text, "a bank's audio is its own " + own.getFileName());
                useSample (IsRegularFile (own) ? own : juce::File(), type, own.getFileName());
            }
            else
            {
                const auto f = FindSampleFile (anchor, defaultPath, text, type);
                if (f != juce::File())
                    useSample (f, type, text);
                else
                    report.Add (reportFile, type, text, "missing sample");
            }
        }
        else if (type == SfzNames::group)
        {
            // Each group replaces the one before.
            groupSet = child.createCopy();
        }
        else if (type == SfzNames::region)
        {
            // The number rises for skipped regions as well, so the report's numbers match the
            // order of regions in the file.
            const juce::String item = "region " + juce::String (++regionNumber);
            // A copy is merged, so the group's opcodes do not leak into the caller's tree.
            juce::ValueTree merged = child.createCopy();

            // The region's own opcodes win over its group's.
            for (int i = 0; i < groupSet.getNumProperties(); ++i)
            {
                const auto name = groupSet.getPropertyName (i);
                if (! merged.hasProperty (name))
                    merged.setProperty (name, groupSet[name], nullptr);
            }

            // Tested after the merge, so a sample named by the group counts as the region's own.
            if (merged.hasProperty (SfzNames::sample))
            {
                const juce::String text = merged[SfzNames::sample].toString();
                if (isBank)
                {
                    report.Add (reportFile, item, text, "a bank region names no sample of its own, ignored");
                    merged.removeProperty (SfzNames::sample, nullptr);
                }
                else if (! useSample (FindSampleFile (anchor, defaultPath, text, item), item, text))
                {
                    continue;   // a missing sample skips the region; the current one stays
                }
            }

            if (current < 0)
            {
                report.Add (reportFile, item, {}, "no usable sample, region skipped");
                continue;
            }

            // Counts the regions planned so far, not those skipped. One region too many refuses
            // the bank instead of cutting it short.
            if ((int) plan.regions.size() >= limits.maxRegions)
            {
                report.Add (reportFile, item, {}, "refused: more than " + juce::String (limits.maxRegions) + " regions");
                return false;
            }

            if (! PlanRegion (merged, current, regionNumber, plan))
                return false;
        }
    }

    return true;
}

// Returns true for a region it skips and false only when the bank as a whole must be refused.
// Nothing is added to the plan or its frame total until the region has passed its checks.
bool SampleBankLoader::PlanRegion (const juce::ValueTree& merged, int sampleIndex, int regionNumber, Plan& plan)
{
    const juce::String item = "region " + juce::String (regionNumber);
    const SampleInfo& sample = plan.samples[(size_t) sampleIndex];
    // Engine frames per file frame: a 24000 Hz file in a 48000 Hz engine gives 2.
    const double g = engineRate / sample.rate;

    auto has = [&] (const char* name) { return merged.hasProperty (name); };
    auto text = [&] (const char* name) { return merged[name].toString(); };
    auto note = [&] (const char* name, const juce::String& reason) { report.Add (reportFile, item + " " + name, text (name), reason); };

    // A missing opcode or one too large for 32 bits gives the fallback, text without digits gives
    // 0, and a value out of range is moved to the nearest bound. The fallback itself is not
    // limited, which lets callers pass -1 as a mark for "not given".
    auto integer = [&] (const char* name, int fallback, int lowest, int highest) -> int
    {
        if (! has (name))
            return fallback;
        juce::int64 v = 0;
        bool digits = false;
        if (! LeadingInteger (text (name), v, digits))
        {
            note (name, "number too large, ignored");
            return fallback;
        }
        if (! digits)
            note (name, "not a number, read as 0");
        if (v < lowest || v > highest)
        {
            note (name, "outside " + juce::String (lowest) + ".." + juce::String (highest) + ", limited");
            v = juce::jlimit ((juce::int64) lowest, (juce::int64) highest, v);
        }
        return (int) v;
    };

    // Any letter from A to G sends the text to the note name reader; otherwise it is read as an
    // integer, so "60" and "c4" both work.
    auto keyValue = [&] (const char* name, int fallback) -> int
    {
        if (! has (name))
            return fallback;
        if (! text (name).containsAnyOf ("ABCDEFGabcdefg"))
            return integer (name, fallback, 0, 127);
        const int n = NoteNameToNumber (text (name));
        if (n < 0)
        {
            note (name, "not a note name, ignored");
            return fallback;
        }
        if (n > 127)
            note (name, "outside 0..127, limited");
        return juce::jlimit (0, 127, n);
    };

    // The result is empty only when the fallback is, so calls that pass a number as fallback may
    // dereference it directly.
    auto number = [&] (const char* name, std::optional<double> fallback, double lowest, double highest) -> std::optional<double>
    {
        if (! has (name))
            return fallback;
        double v = 0.0;
        bool digits = false;
        if (! LeadingNumber (text (name), v, digits))
        {
            note (name, "not a finite number, ignored");
            return fallback;
        }
        if (! digits)
            note (name, "not a number, read as 0");
        if (v < lowest || v > highest)
        {
            note (name, "outside " + juce::String (lowest) + ".." + juce::String (highest) + ", limited");
            v = juce::jlimit (lowest, highest, v);
        }
        return v;
    };

    RegionPlan r;
    r.properties = merged;
    r.sample = sampleIndex;

    r.lowKey = keyValue (SfzNames::loKey, 0);
    r.highKey = keyValue (SfzNames::hiKey, 127);
    // The root falls back from the pitch centre to the key and then to the low key. The inner call
    // is evaluated first in every case, so a bad key is reported even when a pitch centre is
    // given.
    r.rootKey = keyValue (SfzNames::pitchKeyCenter, keyValue (SfzNames::key, r.lowKey));
    if (r.highKey < r.lowKey)
    {
        report.Add (reportFile, item, {}, "empty key range, region skipped");
        return true;
    }

    r.transpose = integer (SfzNames::transpose, 0, -maxTranspose, maxTranspose);
    r.velocityLow = (float) (*number (SfzNames::loVel, 0.0, 0.0, 127.0) / 127.0);
    r.velocityHigh = has (SfzNames::hiVel) ? (float) (*number (SfzNames::hiVel, 127.0, 0.0, 127.0) / 127.0) : 127.0f;
    const double volume = *number (SfzNames::volume, 0.0, lowestVolumeDb, highestVolumeDb);
    // Decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1, and -100 dB or less gives exact
    // silence.
    r.gain = volume <= -100.0 ? 0.0f : (float) std::pow (10.0, volume / 20.0);

    const char* crossfadeNames[] = { SfzNames::xfInLoKey, SfzNames::xfInHiKey, SfzNames::xfOutLoKey, SfzNames::xfOutHiKey };
    for (int i = 0; i < 4; ++i)
        r.crossfade[i] = integer (crossfadeNames[i], -1, 0, 127);
    // Walks the pairs, fade-in at 0 and 1, fade-out at 2 and 3. A pair with one key missing or
    // with low above high is switched off alone, and the other pair stays. Values from the file
    // are limited to 0..127, so -1 can only mean a missing or unreadable number.
    for (int i = 0; i < 4; i += 2)
        if ((r.crossfade[i] == -1) != (r.crossfade[i + 1] == -1) || r.crossfade[i] > r.crossfade[i + 1])
        {
            report.Add (reportFile, item, {}, "crossfade keys incomplete or reversed, crossfade off");
            r.crossfade[i] = r.crossfade[i + 1] = -1;
        }

    // The region's stretch of the sample, in frames of the converted audio.
    double offset = 0.0;
    if (has (SfzNames::offset))
    {
        offset = *number (SfzNames::offset, 0.0, 0.0, (double) sample.fileFrames);
        r.sliced = true;
        // Offsets are written in file frames. With g = 2, an offset of 1000 starts the cut at
        // frame 2000 and an end of 3000 gives a length of 6000 - 2000 = 4000.
        r.start = (juce::int64) (offset * g);
        if (r.start >= sample.frames)
        {
            report.Add (reportFile, item, text (SfzNames::offset), "offset past the end of the sample, region skipped");
            return true;
        }

        r.length = sample.frames - r.start;
        if (has (SfzNames::end))
        {
            const double end = *number (SfzNames::end, (double) sample.fileFrames, 0.0, (double) sample.fileFrames);
            const double w = end * g - (double) r.start;
            if (w < 1.0)
            {
                report.Add (reportFile, item, text (SfzNames::end), "end not after offset, region skipped");
                return true;
            }
            r.length = juce::jmin (r.length, (juce::int64) w);
        }
    }
    else
    {
        // Without an offset the region takes the whole converted sample, and the end opcode is not
        // consulted.
        r.length = sample.frames;
    }

    const juce::String mode = text (SfzNames::loopMode);
    if (has (SfzNames::loopMode) && (mode == SfzNames::loopContinuous || mode == SfzNames::loopSustain))
    {
        // The alias spelling wins when both spellings of a loop point are present.
        const char* startName = has (SfzNames::loopStartAlias) ? SfzNames::loopStartAlias : SfzNames::loopStart;
        const char* endName = has (SfzNames::loopEndAlias) ? SfzNames::loopEndAlias : SfzNames::loopEnd;
        const double limit = 4.0 * (double) std::numeric_limits<juce::int32>::max();
        const double ls = *number (startName, 0.0, -limit, limit);
        // No fallback is given, so a missing loop end can be told apart and become the end of the
        // region.
        const auto le = number (endName, std::nullopt, -limit, limit);

        // Loop points count from the region's offset, in frames of the file.
        const double startFrames = std::trunc ((float) (ls - offset) * (float) g);
        // With g = 2, offset 1000, loop start 1500 and loop end 2500, the loop runs from 1000 to
        // 3000, which fits a region of 4000 frames.
        const double endFrames = le ? std::trunc ((float) (*le - offset) * (float) g) : (double) r.length;

        // The points are compared as doubles and converted to int only once they lie within the
        // region's length, because the accepted opcode range is far wider than an int. A bad loop
        // leaves the region playable without one.
        if (startFrames >= 0.0 && startFrames < endFrames && endFrames <= (double) r.length)
        {
            r.loop = true;
            r.loopStart = (int) startFrames;
            r.loopEnd = (int) endFrames;
        }
        else
            report.Add (reportFile, item, {}, "loop outside the region's audio, not looped");
    }

    // Overlapping regions count in full each time, since Cut gives every sound its own copy of the
    // audio.
    plan.totalFrames += r.length;
    if (plan.totalFrames > limits.maxBankFrames)
    {
        report.Add (reportFile, item, {}, "refused: the bank's audio would pass " + juce::String (limits.maxBankFrames) + " frames");
        return false;
    }

    plan.regions.push_back (std::move (r));
    return true;
}

// Only one decoded sample is held at a time, which bounds memory. Regions that share a sample and
// follow each other reuse it; regions that alternate between files decode them again.
bool SampleBankLoader::Cut (const Plan& plan, SampleBank& result)
{
    int loaded = -1;
    std::unique_ptr<juce::AudioBuffer<float>> current;

    for (const auto& r : plan.regions)
    {
        if (r.sample != loaded)
        {
            current = LoadAndResampleSample (plan.samples[(size_t) r.sample].file);
            // Recorded even if decoding failed, so the following regions of the same sample
            // neither retry it nor repeat the report.
            loaded = r.sample;
            // The planned starts and lengths were checked against the planned frame count, so a
            // buffer of another size could make the copy below read past its end.
            if (current != nullptr && current->getNumSamples() != plan.samples[(size_t) r.sample].frames)
                current.reset();   // the file changed under us
            if (current == nullptr)
                report.Add (reportFile, "sample", plan.samples[(size_t) r.sample].file.getFullPathName(), "could not be decoded");
        }

        // A cancelled decode also comes back as null, so this test has to precede the null test,
        // or the region would merely be skipped.
        if (IsWorkerJobCancelled())
        {
            report.Add (reportFile, "bank", {}, "refused: cancelled");
            return false;
        }

        if (current == nullptr)
            continue;

        juce::AudioBuffer<float> audio (2, (int) r.length);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, *current, c, (int) r.start, (int) r.length);

        // The merged opcodes travel with the sound as its properties, beside the numbers worked
        // out from them.
        FMSamplerSound::Ptr sound (new FMSamplerSound (std::move (audio), r.properties));
        sound->SetKeyRange (r.lowKey, r.highKey);
        sound->rootKey = r.rootKey;
        sound->transpose = r.transpose;
        sound->velocityLow = r.velocityLow;
        sound->velocityHigh = r.velocityHigh;
        sound->gain = r.gain;
        sound->crossfadeInLowKey = r.crossfade[0];
        sound->crossfadeInHighKey = r.crossfade[1];
        sound->crossfadeOutLowKey = r.crossfade[2];
        sound->crossfadeOutHighKey = r.crossfade[3];
        sound->loop = r.loop;
        sound->loopStart = r.loopStart;
        sound->loopEnd = r.loopEnd;
        result.sounds.push_back (sound);
    }

    return true;
}

bool SampleBankLoader::BuildSoundsFromTree (const juce::ValueTree& tree, const juce::File& file, SampleBank& result)
{
    result.sounds.clear();
    // Used when this is called without one of the load methods, which set the name themselves.
    if (reportFile.isEmpty())
        reportFile = file.getFullPathName();

    Plan plan;
    // Cut runs only if planning succeeded. A failure in either leaves no sounds, so callers never
    // see half a bank.
    if (! MakePlan (tree, file, plan) || ! Cut (plan, result))
    {
        result.sounds.clear();
        return false;
    }

    return true;
}

// Returns two channels at the engine rate, or null if the file is unusable or the job was
// cancelled. It leaves the file-to-engine rate ratio in sampleRateRatio, where 1.0 stands until a
// reader has been accepted.
std::unique_ptr<juce::AudioBuffer<float>> SampleBankLoader::LoadAndResampleSample (const juce::File& file)
{
    if (! IsRegularFile (file))
        return nullptr;

    sampleRateRatio = 1.0;
    // The checks made while planning are repeated, because the file may have changed since then.
    if (CheckAudioFile (file).isNotEmpty())
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || ! (reader->sampleRate >= limits.lowestSampleRate && reader->sampleRate <= limits.highestSampleRate)
        || reader->numChannels < 1 || (int) reader->numChannels > limits.maxChannels || reader->lengthInSamples <= 0)
        return nullptr;

    sampleRateRatio = reader->sampleRate / engineRate;
    const double frames = std::round ((double) reader->lengthInSamples / sampleRateRatio);
    if (frames > (double) limits.maxSampleFrames)
        return nullptr;

    const Profiler profiler ("Electro load and resample");
    const int length = (int) frames;
    const bool mono = reader->numChannels == 1;
    auto result = std::make_unique<juce::AudioBuffer<float>> (2, length);
    result->clear();

    BeginWorkerSubSteps (length / chunkFrames);
    const bool sameRate = reader->sampleRate == engineRate;
    // Rate and channel count are saved now, because the reader is released to the source below and
    // the pointer is then null.
    const double fileRate = reader->sampleRate;
    const int fileChannels = (int) reader->numChannels;
    std::unique_ptr<ResamplingReader> resampler;
    juce::AudioFormatReader* direct = reader.get();

    if (! sameRate)
    {
        // The source takes ownership of the reader, so it must not be reached through the direct
        // pointer on this path.
        resampler = std::make_unique<ResamplingReader> (new juce::AudioFormatReaderSource (reader.release(), true), true);
        resampler->Prepare (fileRate, fileChannels, engineRate, 1.0, 0);
    }

    // The last block is shortened to what remains: 100000 frames are read as 65536 and then 34464.
    // Each block continues where the one before ended, which the resampler relies on, as it is
    // given no read position.
    for (int done = 0; done < length; done += chunkFrames)
    {
        AdvanceWorkerSubStep();
        if (IsWorkerJobCancelled())
            return nullptr;

        const int n = juce::jmin (chunkFrames, length - done);
        if (sameRate)
            direct->read (result.get(), done, n, done, true, true);
        else
            resampler->GetNextAudioBlock (juce::AudioSourceChannelInfo (result.get(), done, n));
    }

    // Cut copies channels 0 and 1 of every sample, so a mono file's audio has to be present in
    // both.
    if (mono)
        result->copyFrom (1, 0, *result, 0, 0, length);

    return result;
}
