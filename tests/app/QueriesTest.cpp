// The system queries and the small helpers that ask the server: free memory from a meminfo file,
// the region of the locale variables, the platform word, the vendor id of the settings store,
// the trusted content addresses, a track's icon, the kind names and the song's name.

#include "app/ApplicationHelpers.h"
#include "app/ContentAddresses.h"
#include "app/DrawableIcon.h"
#include "app/FileNames.h"
#include "app/ServerTextHelpers.h"
#include "app/SkinInstaller.h"
#include "app/WindowScheme.h"
#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (Queries, FreeMemoryComesFromMeminfoAndAFailedReadGivesOne)
{
    TempFolder temp;
    const auto file = temp / "meminfo";
    ASSERT_TRUE (file.replaceWithText ("MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"));
    // 4000000 / 16000000 = 0.25, so the fraction uses MemAvailable. MemFree would give 0.0625.
    EXPECT_FLOAT_EQ (SystemQueries::GetFreeMemoryFraction (file), 0.25f);
    EXPECT_FLOAT_EQ (SystemQueries::GetFreeMemoryFraction (temp / "missing"), 1.0f);
    ASSERT_TRUE (file.replaceWithText ("MemTotal: 100 kB\n"));
    EXPECT_FLOAT_EQ (SystemQueries::GetFreeMemoryFraction (file), 1.0f) << "no MemAvailable";
    // Without an argument the query reads the running machine, where just the range can be
    // checked.
    const float real = SystemQueries::GetFreeMemoryFraction();
    EXPECT_GT (real, 0.0f);
    EXPECT_LE (real, 1.0f);
}

TEST (Queries, TheRegionComesFromTheLocaleVariablesInTheirOrder)
{
    struct Case
    {
        const char *all, *messages, *lang, *region;
    };
    // The first variable that is not empty decides, in the order LC_ALL, LC_MESSAGES, LANG. The
    // region is the part after the underscore, without encoding or modifier, so de_AT@euro gives
    // AT. A deciding value without a region gives US and later variables are not asked: C in
    // LC_ALL wins over fr_FR in LANG.
    const Case cases[] = {
        { "", "", "zh_CN.UTF-8", "CN" }, { "", "de_AT@euro", "zh_CN.UTF-8", "AT" }, { "pt_BR", "de_AT", "zh_CN", "BR" },
        { "", "", "", "US" },            { "C", "", "fr_FR", "US" },               { "", "", "en", "US" },
    };
    for (auto& c : cases)
    {
        // All three are set in every round, so the locale of the machine running the test cannot
        // change the result.
        const ScopedEnvironment all ("LC_ALL", c.all), messages ("LC_MESSAGES", c.messages), lang ("LANG", c.lang);
        EXPECT_EQ (SystemQueries::GetUserRegion(), c.region) << c.all << "|" << c.messages << "|" << c.lang;
    }
    EXPECT_EQ (SystemQueries::GetPlatformName(), "Linux64");
}

TEST (Queries, TheVendorIdComesFromTheSettingsStore)
{
    ScopedSettingsStore store;
    EXPECT_EQ (GetRegistryVendorId(), "Quorvale");
    EXPECT_EQ (GetVendorId(), "Quorvale") << "no user record yet";
    // The machine hive is read-only to the program: an installer writes it.
    ASSERT_TRUE (store.MachineFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (store.MachineFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><value key=\"Software\\Quorvale\\VendorID\" name=\"\">Shop 7</value></settings>\n"));
    // The same query gave the default a moment ago, so this also shows that the first answer is
    // not kept: the store is read again after the file changes.
    EXPECT_EQ (GetRegistryVendorId(), "Shop 7");
}

TEST (Queries, OnlyTheListedFormsOfTheTrustedAddressesPass)
{
    ScopedSettingsStore store;
    // The host has to match as a whole and without regard to case, so a listed name followed by
    // .evil fails. A name before @ is user information, which makes evil.com the host there. Port
    // 443 passes for https and 8443 does not. On the storage host the first folder must match
    // whole as well: tinderbolt-content passes, tinderbolt-content-evil fails.
    const std::pair<const char*, bool> cases[] = {
        { "", false },
        { "https://www.quorvale.com/store/banner.png", true },
        { "http://www.quorvale.com/", true },
        { "https://www.tinderbolt.com/x", true },
        { "HTTPS://WWW.Quorvale.com/x", true },
        { "https://www.quorvale.com:443/x", true },
        { "http://dev.quorvale.com/update.xml", true },
        { "https://dev.quorvale.com/update.xml", false },   // the development service over http only
        { "https://www.quorvale.com.evil/x", false },
        { "https://host.example.evil", false },
        { "https://evil.com/www.quorvale.com/", false },
        { "https://www.quorvale.com@evil.com/", false },
        { "https://www.quorvale.com:8443/x", false },
        { "https://tinderbolt-content.storage.quorvale.com/pack.zip", true },
        { "https://storage.quorvale.com/tinderbolt-content/pack.zip", true },
        { "https://storage.quorvale.com/tinderbolt-content-evil/pack.zip", false },
        { "https://storage.quorvale.com/other/pack.zip", false },
        { "https://tinderbolt-soundpacks.storage.quorvale.com/a", true },
        { "ftp://www.quorvale.com/x", false },
        { "www.quorvale.com/x", false },
    };
    for (auto [url, trusted] : cases)
        EXPECT_EQ (IsTrustedContentUrl (url), trusted) << url;
}

TEST (ServerTexts, KindNamesAndTheSongsName)
{
    ServerHarness harness;
    struct Processor
    {
        // The handlers capture this and songName by reference, so assigning to them changes the
        // server's next answer without registering again.
        int generator, type;
    } processor { 2, 12 };
    juce::String songName;
    harness.RunOnMessageThread ([&]
    {
        auto& server = harness.GetServer();
        server.RegisterHandler (DF_GENERATOR_INDEX, [&] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                                { return ServerValue::FromInt (processor.generator); });
        // The type is given for the generator's index alone; another index gets -1.
        server.RegisterHandler (DF_INTERNAL_PLUGIN_TYPE, [&] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                                { return ServerValue::FromInt (a1.GetInt() == processor.generator ? processor.type : -1); });
        server.RegisterHandler (DF_NAME, [&] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                                { return ServerValue::FromString (songName); });
    });

    // DT_NOTE stands for the kinds without a name of their own, which fall back to Plugin.
    const std::pair<int, const char*> plain[] = { { DT_SONG, "Song" },      { DT_TRACK, "Track" },
                                                 { DT_PATTERN, "Pattern" }, { DT_RACK, "Rack" },
                                                 { DT_SIGNAL_CHAIN, "Signal Chain" }, { DT_LIVE_CONTROL, "Live Control" },
                                                 { DT_NOTE, "Plugin" } };
    for (auto [kind, name] : plain)
        EXPECT_EQ (GetDataTypeDisplayName (kind, 0), name);

    // The type number of the generator picks the word. 0 and 26 lie just outside the other numbers
    // in the table and fall back to Plugin.
    const std::pair<int, const char*> types[] = { { 10, "Instrument" }, { 14, "Instrument" }, { 23, "Instrument" }, { 25, "Instrument" },
                                                { 15, "Plugin" },     { 18, "Plugin" },     { 1, "Effect" },      { 24, "Effect" },
                                                { 0, "Plugin" },      { 26, "Plugin" } };
    for (auto [type, name] : types)
    {
        processor.type = type;
        EXPECT_EQ (GetDataTypeDisplayName (DT_STREAM_PROCESSOR, 2), name) << type;
        EXPECT_EQ (GetDataTypeDisplayName (DT_DRUM_SOUND_STREAM_PROCESSOR, 2), name) << type;
    }
    // The loop leaves type 26, which would read Plugin for the generator at index 2. Index 3 is
    // another processor, so it reads Effect.
    EXPECT_EQ (GetDataTypeDisplayName (DT_STREAM_PROCESSOR, 3), "Effect") << "not the chain's generator";

    // songName is still empty here, and an empty name from the server is replaced by the word
    // Song.
    EXPECT_EQ (GetSongName(), "Song");
    songName = "Tune";
    EXPECT_EQ (GetSongName(), "Tune");
}

TEST (TrackIcons, AnIconNumberPicksItsEntryWhateverTheTypeBits)
{
    ServerHarness harness;
    // The skin files have to be in the harness's library before the scheme is built, since its
    // icons come from there.
    InstallMissingSkinFiles (GetBinaryDirectory().getChildFile ("content/Skins"), harness.GetLibrary().getChildFile ("Skins"));
    std::unique_ptr<WindowScheme> scheme;
    harness.RunOnMessageThread ([&]
    {
        scheme = std::make_unique<WindowScheme>();
        scheme->SetVectorIconLoader (LoadDrawableIcon);
        scheme->SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1280, 800);
    });
    // Entry 3 is read below, so a shorter list must stop the test here.
    ASSERT_GE (scheme->GetTrackIconNames().size(), 4);

    struct Track
    {
        int type, icon;
        bool selected;
    } track { 0x20, 3, true };
    harness.RunOnMessageThread ([&]
    {
        auto& server = harness.GetServer();
        // One handler serves the three functions and tells them apart by its second argument, the
        // function number. It reads track by reference, so the steps below change the answers by
        // assignment.
        for (int function : { DF_TYPE, DF_ICON, DF_IS_SELECTED })
            server.RegisterHandler (function, [&] (int, int id, const ServerValue&, const ServerValue&, const ServerValue&)
            {
                if (id == DF_TYPE)
                    return ServerValue::FromInt (track.type);
                if (id == DF_ICON)
                    return ServerValue::FromInt (track.icon);
                return ServerValue::FromBool (track.selected);
            });
    });

    const auto entry3 = scheme->GetTrackIconNames()[3];
    // Compares the shared pixel data by pointer, not pixel by pixel: the icon must be the very
    // image the scheme holds. The validity check matters because two null images would also
    // compare equal.
    auto same = [] (const juce::Image& a, const juce::Image& b) { return a.isValid() && a.getPixelData() == b.getPixelData(); };
    harness.RunOnMessageThread ([&]
    {
        // Icon number 3 is set, so the type must make no difference, even 0, which has no image of
        // its own. Selection alone switches between the normal and the disabled image.
        for (int type : { 0x20, 0x02, 0x01, 0 })
        {
            track.type = type;
            track.selected = true;
            EXPECT_TRUE (same (GetTrackIcon (0), scheme->GetImage (entry3))) << type;
            track.selected = false;
            EXPECT_TRUE (same (GetTrackIcon (0), scheme->GetDisabledImage (entry3))) << type;
        }
        // With icon -1 the type bits choose. 0x22 holds 0x20 and 0x02 and gives the drum image,
        // 0x03 holds 0x02 and 0x01 and gives the audio image, and 0 gives an invalid image.
        track.icon = -1;
        track.selected = true;
        track.type = 0x22;
        EXPECT_TRUE (same (GetTrackIcon (0), scheme->GetImage ("drum_track.svg"))) << "the drum bit first";
        track.type = 0x03;
        EXPECT_TRUE (same (GetTrackIcon (0), scheme->GetImage ("audio_track.svg")));
        track.type = 0;
        EXPECT_FALSE (GetTrackIcon (0).isValid());
        // The scheme was made on the message thread and is destroyed there too, while the harness
        // still runs.
        scheme.reset();
    });
}
