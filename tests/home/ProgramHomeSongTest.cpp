// The whole program on a library with one song of the user's: clicks on the real home screen
// (xdotool) open My Songs and the song, which loads; the stand-in web service hears the load
// with the song's name; a click on the transport's Play button then plays it on the offline device, whose capture holds
// the song's audio from the first playing block. Screens are kept in build/test-output.

#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/online/TlsStandIn.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

namespace
{
juce::File Output (const juce::String& name) { return GetBinaryDirectory().getChildFile ("test-output/" + name + ".png"); }

void Click (juce::Point<int> p)
{
    RunTool ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
}

/** The screen's colour at the point, waiting for it to meet the condition. */
bool WaitForPixel (juce::Point<int> p, const std::function<bool (juce::Colour)>& condition, const juce::String& shot)
{
    return WaitUntil ([&] {
        const auto screen = Screenshot (Output (shot));
        return screen.isValid() && condition (screen.getPixelAt (p.x, p.y));
    }, 20000);
}
/** The centre of the area's pixels near the colour (every second pixel of every second row),
    or none when fewer than the count of them show. */
std::optional<juce::Point<int>> ColourCentre (const juce::Image& screen, juce::Rectangle<int> area, juce::Colour colour,
                                              int fewest)
{
    juce::int64 sx = 0, sy = 0, n = 0;
    area = area.getIntersection (screen.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (Near (screen.getPixelAt (x, y), colour))
            {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < fewest)
        return std::nullopt;
    return juce::Point<int> ((int) (sx / n), (int) (sy / n));
}

// A song of nothing but its master track.
const char* const masterOnlySong = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<song name=\"Riff Song\" uid=\"e5e5e5e5-0000-4000-8000-000000000001\">\n"
                                   "  <track name=\"Master Track\" uid=\"e5e5e5e5-0000-4000-8000-000000000002\" type=\"18\"/>\n"
                                   "</song>\n";

/** A library with the user's song "Riff Song" (its file text given), the program started on
    it, and My Songs clicked through to the song until the service hears it loaded. */
class HomeSongRun
{
public:
    explicit HomeSongRun (const juce::String& songText, const juce::String& optionsText = "<options/>")
    {
        auto& service = TlsStandIn::Get();
        // A user whose profile rewards are all claimed: the session start offers no account form.
        service.SetScriptText ("{\"metrics/StartSession\": [{\"body\": \"<Reply><SessionID>5151</SessionID><UserID>9</UserID>"
                               "<RewardFirstName>1</RewardFirstName><RewardLastName>1</RewardLastName><RewardBirthday>1</RewardBirthday>"
                               "<RewardGender>1</RewardGender><RewardGenre>1</RewardGenre><RewardSkillLevel>1</RewardSkillLevel></Reply>\"}],"
                               " \"metrics/LoadSong\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}]}");
        service.ClearLog();
        // An installed library (its options exist), with one song in Songs.
        const auto library = GetLibrary();
        library.getChildFile ("User").createDirectory();
        library.getChildFile ("User/options.xml").replaceWithText (optionsText);
        songFile = library.getChildFile ("Songs/Riff Song/Riff Song.song");
        songFile.getParentDirectory().createDirectory();
        songFile.replaceWithText (songText);
    }

    juce::File GetLibrary() const { return home.Get().getChildFile ("Quorvale Library"); }
    juce::File GetSongFile() const { return songFile; }

    /** Starts the program and opens the song; a failure is reported and ends the test. */
    void OpenSong()
    {
        auto& service = TlsStandIn::Get();
        run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        auto& program = *run;
        ASSERT_TRUE (program.Started());
        ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
        ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 30000)) << program.GetOutput();
        ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000)) << program.GetOutput();
        ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
        const auto output = program.GetOutput();
        const juce::String scaleKey ("default scale_factor = ");
        const double chosen = output.contains (scaleKey) ? output.fromLastOccurrenceOf (scaleKey, false, false).getDoubleValue() : 1.0;
        scale = chosen > 0.0 ? chosen : 1.0;
        // The round buttons' labels lie on one line; "Open Song" is the middle button of the top
        // panel, "My Songs" the left one of the two that follow.
        const int labelY = frame.getY() + juce::roundToInt (500 * scale);
        const juce::Point<int> openSong (frame.getCentreX(), labelY), mySongs (frame.getCentreX() - juce::roundToInt (120 * scale), labelY);
        const juce::Point<int> probe (frame.getCentreX() - juce::roundToInt (60 * scale), labelY - juce::roundToInt (60 * scale));

        juce::Colour topColour;
        ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { topColour = c; return c.getBrightness() > 0.2f; }, "program_home_top"))
            << "the home screen's buttons are up";
        Click (openSong);
        ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { return ! Near (c, topColour) && c.getBrightness() > 0.2f; },
                                   "program_home_open_song"))
            << "the open-song panel's left button lies under the probe";
        Click (mySongs);
        ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { return c.getBrightness() < 0.2f; }, "program_home_my_songs"))
            << "the list replaced the buttons";
        // The song's item shows the default cover, the yellow bolt: the middle of its pixels.
        juce::Point<int> item;
        ASSERT_TRUE (WaitUntil ([&] {
            const auto screen = Screenshot (Output ("program_home_my_songs"));
            const auto found = ColourCentre (screen, frame.withTrimmedTop (30), juce::Colour (254, 230, 75), 50);
            item = found.value_or (item);
            return found.has_value();
        }, 20000)) << "the song's item with its cover";
        Click (item);
        ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/LoadSong").empty(); }, 30000))
            << program.GetOutput();
    }

    ProgramRun& Program() const { return *run; }
    juce::Rectangle<int> GetFrame() const noexcept { return frame; }
    /** The interface scale the program chose. */
    double GetScale() const noexcept { return scale; }

private:
    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome { home.Get() };
    juce::File songFile;
    std::unique_ptr<ProgramRun> run;
    juce::Rectangle<int> frame;
    double scale = 1.0;
};
} // namespace

TEST (ProgramHomeSong, MySongsOnTheHomeScreenOpensTheUsersSongAndTheServiceHearsItsName)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());
    HomeSongRun home (masterOnlySong);
    home.OpenSong();
    if (HasFatalFailure())
        return;
    auto& service = TlsStandIn::Get();
    const auto loads = service.RequestsTo ("metrics/LoadSong");
    EXPECT_EQ (loads.size(), 1u);
    EXPECT_TRUE (LoggedValue (loads[0], "SongName").contains ("Riff Song")) << LoggedValue (loads[0], "SongName");
    EXPECT_EQ (LoggedValue (loads[0], "SessionID"), "5151");
    Screenshot (Output ("program_home_song_loaded"));
    EXPECT_EQ (home.Program().Terminate (60000), 0) << home.Program().GetOutput();
}

TEST (ProgramHomeSong, PlayPlaysTheOpenedSongAndTheDeviceHearsItsAudioFromTheFirstPlayingBlock)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());
    // One audio track playing a 440 Hz sine file from beat 0, every gain at unity and no pan: the
    // device must hear the file's samples themselves once the song plays.
    constexpr double rate = 44100.0, hz = 440.0, amplitude = 0.5;
    const int fileFrames = (int) (8 * rate);
    TempFolder work;
    const auto sine = work.Get().getChildFile ("sine.wav");
    {
        juce::AudioBuffer<float> samples (2, fileFrames);
        for (int t = 0; t < fileFrames; ++t)
            for (int c = 0; c < 2; ++c)
                samples.setSample (c, t, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t / rate)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (sine), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, fileFrames));
    }
    const juce::String uid ("e5e5e5e5-0000-4000-8000-0000000000");
    HomeSongRun home ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<song version=\"4\" name=\"Riff Song\" name_set_by_user=\"1\" uid=\"" + uid + "01\" track_view_state=\"TIMELINE_VIEW\""
                      " gain=\"1.0\" bpm=\"120\" loop=\"0\" loop_start=\"0.0\" loop_end=\"4.0\" time_signature_numerator=\"4\""
                      " time_signature_denominator=\"4\" swing_active=\"0\">\n"
                      "<track version=\"4\" name=\"Sine\" name_set_by_user=\"1\" uid=\"" + uid + "10\" type=\"2\" mute=\"0\" solo=\"0\""
                      " output_rack_uid=\"" + uid + "20\">\n"
                      "<pattern version=\"4\" name=\"sine.wav\" name_set_by_user=\"1\" uid=\"" + uid + "30\" start_beat=\"0.0\""
                      " end_beat=\"16.0\" loop=\"0\" loop_start_beat=\"0.0\" loop_end_beat=\"16.0\" loop_play_start=\"0.0\""
                      " fade_in_beat=\"0.0\" fade_out_beat=\"0.0\" pattern_type=\"2\" audio_file=\"" + sine.getFullPathName() + "\""
                      " audio_file_original_bpm=\"120\" timestretching=\"0\" preserve_pitch=\"1\" audio_pitch=\"1\" audio_gain=\"1.0\"/>\n"
                      "</track>\n"
                      "<track version=\"4\" name=\"Master Track\" name_set_by_user=\"1\" uid=\"" + uid + "11\" type=\"18\""
                      " output_rack_uid=\"" + uid + "21\"/>\n"
                      "<bank version=\"4\" selected_child=\"0\" uid=\"" + uid + "40\">\n"
                      "<rack version=\"4\" name=\"Sine Rack\" name_set_by_user=\"1\" uid=\"" + uid + "20\" gain=\"1.0\" pan=\"0.0\""
                      " force_mono=\"0\" filter_low_cut=\"0.0\" filter_high_cut=\"1.0\" solo=\"0\" mute=\"0\" rack_type=\"2\" pre_send=\"0\">\n"
                      "<signal_chain version=\"4\" name=\"Chain\" uid=\"" + uid + "50\" index=\"0\" gain=\"1.0\" pan=\"0.0\" signal_chain_type=\"2\"/>\n"
                      "</rack>\n"
                      "<rack version=\"4\" name=\"Master Rack\" name_set_by_user=\"1\" uid=\"" + uid + "21\" gain=\"1.0\" pan=\"0.0\""
                      " filter_low_cut=\"0.0\" filter_high_cut=\"1.0\" rack_type=\"18\">\n"
                      "<signal_chain version=\"4\" name=\"Signal Chain\" uid=\"" + uid + "51\" index=\"0\" gain=\"1.0\" pan=\"0.0\" signal_chain_type=\"2\"/>\n"
                      "</rack>\n"
                      "</bank>\n"
                      "</song>\n",
                      // The offline device, opened at start as the device of the options.
                      "<g_options><audio><audio_device name=\"Offline Audio Device\" input_channel_low=\"0\""
                      " input_channel_high=\"1\" output_channel_low=\"0\" output_channel_high=\"1\""
                      " audio_device_buffer_size=\"512\"/></audio></g_options>");
    const auto capture = work.Get().getChildFile ("capture.wav");
    const ScopedEnvironment deviceTypes ("TINDERBOLT_AUDIO_DEVICE_TYPES", "Offline");
    const ScopedEnvironment device ("TINDERBOLT_OFFLINE_AUDIO", "name=Offline Audio Device;rate=44100;buffer=512;pacing=realtime;capture=wav:"
                                                                    + capture.getFullPathName());
    home.OpenSong();
    if (HasFatalFailure())
        return;
    auto& program = home.Program();
    ASSERT_TRUE (WaitUntil ([&] { return capture.getSize() > 0; }, 30000)) << "the device runs and writes its capture\n" << program.GetOutput();
    // Nothing plays yet: the capture so far is silence, which the comparison below checks too.
    // The transport's Play button: the second of its five, in the title row.
    const auto frame = home.GetFrame();
    const double scale = home.GetScale();
    const auto play = frame.getPosition() + juce::Point<int> (juce::roundToInt (376 * scale), juce::roundToInt (54 * scale));
    const auto barOfPause = play.translated (juce::roundToInt (6 * scale), 0);
    const auto stopped = Screenshot (Output ("program_home_song_stopped"));
    EXPECT_TRUE (Near (stopped.getPixelAt (play.x, play.y), stopped.getPixelAt (barOfPause.x, barOfPause.y)))
        << "the play triangle is whole";
    const auto sizeAtKey = capture.getSize();
    Click (play);
    // Four seconds of blocks after the key (two float channels).
    ASSERT_TRUE (WaitUntil ([&] { return capture.getSize() > sizeAtKey + (juce::int64) (4 * rate) * 8; }, 60000));
    // The button shows pause: a gap in the middle, a bright bar right of it.
    const auto playing = Screenshot (Output ("program_home_song_playing"));
    EXPECT_FALSE (Near (playing.getPixelAt (play.x, play.y), playing.getPixelAt (barOfPause.x, barOfPause.y)));
    EXPECT_GT (playing.getPixelAt (barOfPause.x, barOfPause.y).getBrightness(), 0.7f);
    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (capture), true));
    ASSERT_NE (reader, nullptr);
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> got ((int) reader->numChannels, frames);
    ASSERT_TRUE (reader->read (&got, 0, frames, 0, true, true));
    ASSERT_EQ (got.getNumChannels(), 2);
    int first = -1;
    for (int t = 0; t < frames && first < 0; ++t)
        if (got.getSample (0, t) != 0.0f || got.getSample (1, t) != 0.0f)
            first = t;
    ASSERT_GE (first, 0) << "the song was heard";
    // The song plays from the start of a block; the file's own first frames fade in as it loads.
    const int start = first - first % 512;
    const int from = 2048, to = (int) (3 * rate);
    ASSERT_LT (start + to, frames);
    int bad = 0;
    double worst = 0.0;
    for (int t = from; t < to; ++t)
    {
        const double want = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t / rate);
        for (int c = 0; c < 2; ++c)
        {
            const double d = std::abs (got.getSample (c, start + t) - want);
            worst = juce::jmax (worst, d);
            bad += d > 1e-5 ? 1 : 0;
        }
    }
    EXPECT_EQ (bad, 0) << "worst " << worst << " from the block at frame " << start << " (first sound at " << first << ")";
}

namespace
{
/** Where the lesson bubble's fill covers the frame: the centre of those pixels, or none when
    fewer than a small bubble's worth show. */
std::optional<juce::Point<int>> BubbleCentre (const juce::Image& screen, juce::Rectangle<int> frame)
{
    return ColourCentre (screen, frame, juce::Colour (12, 34, 48), 4000); // the bubble's fill in the default skin
}
} // namespace

TEST (ProgramHomeSong, ASongWithALessonBesideItOpensUnderTheLessonsBubbleAndReturnStepsOn)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());
    HomeSongRun home (masterOnlySong);
    // The hand-written tour, saved with the song as its lesson.
    ASSERT_TRUE (GetSourceDirectory().getChildFile ("tests/home/fixtures/lesson_tour.lesson")
                     .copyFileTo (home.GetSongFile().withFileExtension ("lesson")));
    home.OpenSong();
    if (HasFatalFailure())
        return;
    const auto frame = home.GetFrame();
    // The welcome step: the bubble in the middle of the window.
    std::optional<juce::Point<int>> centre;
    ASSERT_TRUE (WaitUntil ([&] {
        centre = BubbleCentre (Screenshot (Output ("program_lesson_welcome")), frame);
        return centre.has_value() && std::abs (centre->x - frame.getCentreX()) < frame.getWidth() / 10;
    }, 30000)) << home.Program().GetOutput();
    const auto welcome = *centre;

    // Return is Next: the mixer step's bubble stands above the mixer button, at the bottom left.
    RunTool ({ "xdotool", "key", "Return" });
    ASSERT_TRUE (WaitUntil ([&] {
        centre = BubbleCentre (Screenshot (Output ("program_lesson_mixer")), frame);
        return centre.has_value() && centre->x < frame.getX() + frame.getWidth() / 3;
    }, 30000)) << "the bubble stayed at " << welcome.toString();
    EXPECT_GT (centre->y, welcome.y) << "below the middle, above the mixer button";
    EXPECT_EQ (home.Program().Terminate (60000), 0) << home.Program().GetOutput();
}
