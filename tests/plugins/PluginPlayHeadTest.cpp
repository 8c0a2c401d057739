/*
 * Drives one play head by hand through tempo, position, transport and meter changes and reads each
 * back through the host's position interface. Sample and second values are not stored by the test
 * but expected to follow from beats, tempo and the global engine sample rate, so that rate is set
 * first and changed back at the end.
 */
#include "app/EngineGlobals.h"
#include "plugins/PluginPlayHead.h"

#include <gtest/gtest.h>

TEST (PluginPlayHead, HandsBackWhatTheEngineStored)
{
    SetEngineSampleRate (48000.0);
    PluginPlayHead head;

    // Before the first block: 120 bpm, 4/4, position 0, not playing.
    auto first = head.getPosition();
    // Asserted, since the lines below dereference the optional.
    ASSERT_TRUE (first.hasValue());
    EXPECT_EQ (*first->getBpm(), 120.0);
    EXPECT_EQ (first->getTimeSignature()->numerator, 4);
    EXPECT_EQ (first->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*first->getPpqPosition(), 0.0);
    EXPECT_EQ (*first->getTimeInSamples(), 0);
    EXPECT_FALSE (first->getIsPlaying());
    EXPECT_FALSE (first->getIsRecording());
    EXPECT_FALSE (first->getIsLooping());
    EXPECT_EQ (first->getFrameRate()->getBaseRate(), 24);
    EXPECT_EQ (first->getLoopPoints()->ppqEnd, 0.0);
    EXPECT_EQ (*first->getEditOriginTime(), 0.0);

    struct Step
    {
        double bpm, ppq, barStart;
        bool playing;
        juce::int64 samples;
        double seconds;
    };
    // The times are ppq * 60 / bpm and the samples are that times 48000: 3 beats at 90 bpm give 2
    // s and 96000 samples.
    const Step steps[] = {
        { 120.0, 8.0, 8.0, true, 192000, 4.0 },  // 8 beats at 120 bpm: 4 s
        { 90.0, 3.0, 0.0, true, 96000, 2.0 },
        { 0.0, 5.0, 4.0, true, 0, 0.0 },         // no tempo: no time
        { 60.0, 4000.0, 3996.0, true, 192000000, 4000.0 }, // past the 32-bit sample range
    };
    for (auto& s : steps)
    {
        head.SetPlaying (s.playing);
        head.SetTempo (s.bpm);
        head.SetPosition (s.ppq, s.barStart);
        auto p = head.getPosition();
        EXPECT_EQ (*p->getBpm(), s.bpm);
        EXPECT_EQ (*p->getPpqPosition(), s.ppq);
        EXPECT_EQ (*p->getPpqPositionOfLastBarStart(), s.barStart);
        EXPECT_EQ (*p->getTimeInSamples(), s.samples) << s.ppq;
        EXPECT_DOUBLE_EQ (*p->getTimeInSeconds(), s.seconds);
        EXPECT_TRUE (p->getIsPlaying());
    }

    // Stopping moves the position to 0 until the next position; keeping it does not.
    head.SetPlayingKeepPosition (false);
    // The 4000 is left over from the last step of the loop above.
    EXPECT_EQ (*head.getPosition()->getPpqPosition(), 4000.0);
    head.SetPlaying (false);
    EXPECT_EQ (*head.getPosition()->getPpqPosition(), 0.0);
    EXPECT_FALSE (head.getPosition()->getIsPlaying());

    // The song's meter, as the audio thread publishes it.
    head.SetTimeSignature (7, 8);
    EXPECT_EQ (head.getPosition()->getTimeSignature()->numerator, 7);
    EXPECT_EQ (head.getPosition()->getTimeSignature()->denominator, 8);
    EXPECT_EQ (head.GetInfo().timeSigNumerator, 7);

    // The rate is global, so later tests in the same process would otherwise run with 48000.
    SetEngineSampleRate (44100.0);
}
