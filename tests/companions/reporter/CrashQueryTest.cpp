// The crash query as the crash handler writes it and the reporter reads it, the service's reply
// and the rule for which dump may be uploaded.

#include "companions/reporter/CrashReport.h"

#include "app/CrashHandler.h"
#include "app/SystemInfo.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Companions::CrashReport;

// Exercises the text and path functions behind a crash report on fixed inputs, without a child
// process or a server. A query written by FormatQuery is read back with GetCommandLineValue, reply
// bodies go through ReadCrashId, and dump paths through FindUploadableDump and MakeUploadName. The
// tests share no state. Only the one on uploads touches the disk, inside its own temporary folder.
TEST (CrashQuery, TheCrashHandlersEncoderMatchesPercentEncodeAndDecodesBack)
{
    // The literal is split after \x9c because a hex escape takes in every hex digit that follows,
    // and the "b" of "ber" is one.
    const auto path = juce::String::fromUTF8 ("/home/ann/My Lib & co=1/\xc3\x9c" "ber/DumpFiles/Tinderbolt_3.zip");
    char buffer[2048];
    // Code and address come out as lower-case hex without a prefix, so 11 is expected as "b". The
    // session -2 stays decimal and the final true becomes UseDevServer=1.
    const auto length = CrashHandler::FormatQuery (buffer, sizeof (buffer), 11, 1, (const void*) 0x7ff6a1b2c3d4ull,
                                                   path.toRawUTF8(), -2, true);
    ASSERT_GT (length, 0u);
    const juce::String query (buffer, length);

    // The build number is spelled out here, so raising it means changing this text too.
    EXPECT_EQ (query, "Command=ReportCrash&Module=Tinderbolt&ExceptionCode=b&ExceptionFlags=1&Address=7ff6a1b2c3d4&DumpFile="
                          + PercentEncode (path) + "&BuildNumber=6114&SessionID=" + PercentEncode ("-2") + "&UseDevServer=1");

    // The path holds a space, "&" and "=". Left unencoded, the "&" would end the DumpFile pair
    // early and the value would come back cut.
    EXPECT_EQ (GetCommandLineValue (query, "DumpFile"), path);
    EXPECT_EQ (GetCommandLineValue (query, "SessionID"), "-2");
    EXPECT_EQ (GetCommandLineValue (query, "UseDevServer"), "1");
}

TEST (CrashQuery, KeysMatchWholePairsOnly)
{
    // An empty value stands both for a key that is not found and for a pair with nothing after its
    // "=". A caller cannot tell the two apart.
    struct Case
    {
        const char* query;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        { "Command=ReportCrash&Module=Tinderbolt", "Module", "Tinderbolt" },
        { "XCommand=ReportCrash", "Command", "" },                   // a key inside another key
        { "Module=a%3DCommand%3Dx&Command=y", "Command", "y" },       // a key inside a value
        { "Module=a=b", "Module", "a=b" },                             // the first "=" splits
        { "Module=plain value/with:chars", "Module", "plain value/with:chars" }, // unencoded values read as before
        { "Module=%zz%4", "Module", "%zz%4" },                         // not an escape: kept
        { "Module=a+b", "Module", "a+b" },
        { "Module=&Module=second", "Module", "" },                     // the first pair wins
        { "Module", "Module", "" },
        { "", "Command", "" },
        { "command=ReportCrash", "Command", "" },                      // case-sensitive
        { "Module=ab%E2%82", "Module", "ab%E2%82" },                   // cut inside a character: kept
        { "Module=%C0%AF", "Module", "%C0%AF" },                       // an overlong slash: kept
        { "Module=a%80b", "Module", "a%80b" },                         // a lone continuation byte: kept
    };
    for (const auto& c : cases)
        EXPECT_EQ (GetCommandLineValue (c.query, c.key), juce::String::fromUTF8 (c.value)) << c.query;

    // Covers an empty text, the separators, a bare percent sign, a two-byte and a three-byte
    // character, and punctuation.
    for (auto* text : { "", "a b&c=d", "100%", "\xc3\xa9\xe2\x82\xac", "~-._" })
        EXPECT_EQ (PercentDecode (PercentEncode (juce::String::fromUTF8 (text))), juce::String::fromUTF8 (text)) << text;
}

// Like atol, the reading skips leading blanks and stops at the first character that is no digit: "
// 52 " gives 52, "7x" gives 7 and "abc" gives 0. As 0 also means no CrashID or no XML, and a
// negative number passes through, a caller has to test for a value above 0.
TEST (CrashQuery, TheCrashIdIsTheRootsCrashIdChildReadLikeAtol)
{
    const std::pair<const char*, long> cases[] = {
        { "<Reply><CrashID> 52 </CrashID></Reply>", 52 },
        { "<Anything><Other/><CrashID>7x</CrashID><CrashID>9</CrashID></Anything>", 7 },
        { "<Reply><CrashID>abc</CrashID></Reply>", 0 },
        { "<Reply><CrashID>0</CrashID></Reply>", 0 },
        { "<Reply><CrashID>-3</CrashID></Reply>", -3 },
        { "<Reply><CrashID/></Reply>", 0 },
        { "<CrashID>52</CrashID>", 0 }, // the root itself is not looked at
        { "<Reply><Inner><CrashID>52</CrashID></Inner></Reply>", 0 },
        { "CrashID=52", 0 },
        { "", 0 },
    };
    for (const auto& [reply, id] : cases)
        EXPECT_EQ (ReadCrashId (reply), id) << reply;
}

TEST (CrashQuery, OnlyAZipDirectlyInDumpFilesIsUploaded)
{
    TempFolder temp;
    const auto dumps = temp / "Lib & x=y/DumpFiles";
    dumps.createDirectory();
    const auto zip = dumps.getChildFile ("Tinderbolt_3.zip");
    zip.replaceWithText ("PK");
    const auto outside = temp / "Tinderbolt_4.zip";
    outside.replaceWithText ("PK");
    // A folder with a fitting name, to show that the name alone does not decide.
    dumps.getChildFile ("Tinderbolt_5.zip").createDirectory();
    // The link's target exists and has a fitting name but lies outside DumpFiles, so following the
    // link would let such a file through.
    outside.createSymbolicLink (dumps.getChildFile ("Tinderbolt_6.zip"), true);
    dumps.getChildFile ("sub").createDirectory();
    dumps.getChildFile ("sub/Tinderbolt_7.zip").replaceWithText ("PK");
    dumps.getChildFile ("notes.txt").replaceWithText ("secret");
    dumps.getChildFile ("Tinderbolt_x.zip").replaceWithText ("PK");

    const std::pair<juce::String, bool> cases[] = {
        { zip.getFullPathName(), true },
        { dumps.getFullPathName() + "/../DumpFiles/Tinderbolt_3.zip", true }, // canonicalised
        { "", false },
        { "Tinderbolt_3.zip", false },                                         // relative
        { dumps.getChildFile ("Tinderbolt_9.zip").getFullPathName(), false },  // missing
        { dumps.getChildFile ("Tinderbolt_5.zip").getFullPathName(), false },  // a folder
        { dumps.getChildFile ("Tinderbolt_6.zip").getFullPathName(), false },  // a symbolic link
        { outside.getFullPathName(), false },
        { dumps.getFullPathName() + "/../Tinderbolt_4.zip", false },
        { dumps.getChildFile ("sub/Tinderbolt_7.zip").getFullPathName(), false },
        { dumps.getChildFile ("notes.txt").getFullPathName(), false },
        { dumps.getChildFile ("Tinderbolt_x.zip").getFullPathName(), false },
        { "/etc/passwd", false },
    };
    // A default juce::File stands for a refusal, which the comparison turns into the expected
    // bool.
    for (const auto& [path, uploadable] : cases)
        EXPECT_EQ (FindUploadableDump (path, dumps) != juce::File(), uploadable) << path;

    // The crash id replaces only the number after the last underscore: "Tinderbolt 32_1_3.zip"
    // with 52 keeps its "32_1" and ends in "_52.zip".
    EXPECT_EQ (MakeUploadName (zip, 4711), "Tinderbolt_4711.zip");
    EXPECT_EQ (MakeUploadName (dumps.getChildFile ("Tinderbolt 32_1_3.zip"), 52), "Tinderbolt 32_1_52.zip");
}
