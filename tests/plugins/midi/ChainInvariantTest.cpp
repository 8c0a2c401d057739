/*
 * Three seeded runs push random MIDI through a chain of four effects, one 256-sample block at a
 * time, and check what comes out. The generator tracks the keys it presses in keysDown, while
 * sounding is built from the output alone, so the two books stay independent. Settings and
 * transport change in the callback that Runner calls before a block is processed. The last 200
 * blocks add no new notes, and a note that still sounds after them fails the test.
 */
#include "plugins/midi/OctaveShiftPlugin.h"
#include "plugins/midi/PhraseArpPlugin.h"
#include "plugins/midi/RorudivPlugin.h"
#include "plugins/midi/VelocityPlugin.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

#include <algorithm>
#include <map>
#include <set>

using namespace MidiEffectTest;

// Seeded random playing through [Rorudiv, octave shift, velocity, arpeggiator] while the
// transport starts, stops and loops and the settings change under held keys.
TEST (ChainInvariantTest, RandomPlayingKeepsTheMidiSound)
{
    // The lock is on with key 2 and mode 0, D major in the arpeggiator's tests. It has to be in
    // place before the UpdateScaleLock calls below.
    TestScaleLock() = { true, 2, 0 };
    SetSongScaleLockReader (&ReadTestScaleLock);

    for (int seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        RorudivPlugin rorudiv;
        OctaveShiftPlugin shift;
        VelocityPlugin velocity;
        PhraseArpPlugin arp;
        arp.SetClock (&FakeClock);
        arp.UpdateScaleLock();
        rorudiv.UpdateScaleLock();
        rorudiv.SetChordType (8);
        rorudiv.SetInversion (2);
        shift.SetShift (24);
        velocity.SetRandomSpread (0.4);
        velocity.SetCompression (0.1);
        arp.SetEndJitter (0.8);
        // Cells of a lane are 0.375 beat long and start 0.5 beat apart, and each lane lies 0.125
        // beat after the one before, so lanes overlap. The formulas give lanes 0 to 4 the degree
        // offsets -2, 0, 2, -1, 1 and the velocities 0, 40, 80, 120, 32.
        for (int lane = 0; lane < 5; ++lane)
            for (double start = 0.0; start < 4.0; start += 0.5)
            {
                const int i = arp.AddCell (lane, start + lane * 0.125, start + lane * 0.125 + 0.375);
                // This is a copy, so the edits take effect only through SetCell.
                auto cell = arp.GetCell (lane, i);
                cell.degreeOffset = (lane * 7) % 5 - 2;
                cell.velocity = (lane * 40) % 128;
                arp.SetCell (lane, i, cell);
            }

        Runner runner (44100.0, 256);
        for (InternalPlugin* effect : std::initializer_list<InternalPlugin*> { &rorudiv, &shift, &velocity, &arp })
            runner.Add (*effect);

        // Keys here use channels 1 and 2, while the two maps below use the status byte's low
        // nibble, 0 and 1.
        std::set<std::pair<int, int>> keysDown;
        std::map<std::pair<int, int>, bool> sounding;
        std::map<std::pair<int, int>, std::vector<Event>> history;
        int noteOns = 0;
        const int blocks = 3000;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<Event> input;
            // 200 blocks last about 1.16 s, or 2.3 beats at 120 BPM, which lets sounding notes run
            // out.
            const bool finishing = b >= blocks - 200;
            if (finishing)
            {
                for (auto [channel, note] : keysDown)
                    input.push_back (Off (b, 0, note, channel));
                keysDown.clear();
            }
            else
            {
                for (int n = random.nextInt (4); --n >= 0;)
                {
                    const int channel = 1 + random.nextInt (2), note = random.nextInt (128), offset = random.nextInt (256);
                    if (keysDown.count ({ channel, note }) != 0)
                    {
                        // A release is sent in either of its two MIDI forms; 0x8f + 1 is 0x90, a
                        // note-on of channel 1, here with velocity 0.
                        input.push_back (random.nextBool() ? Off (b, offset, note, channel) : Event { b, offset, 0x8f + channel, note, 0 });
                        keysDown.erase ({ channel, note });
                    }
                    else
                    {
                        input.push_back (On (b, offset, note, 1 + random.nextInt (127), channel));
                        keysDown.insert ({ channel, note });
                    }
                }
                // Controllers stop at 119, because 120 to 127 are channel mode messages such as
                // all notes off, which the sounding map does not follow.
                if (random.nextInt (10) == 0)
                    input.push_back (Cc (b, random.nextInt (256), random.nextInt (120), random.nextInt (128)));
            }
            std::sort (input.begin(), input.end(), [] (const Event& x, const Event& y) { return x.offset < y.offset; });

            // Runner's own block counter starts at 0 and runs one block per call, so it stays
            // equal to b and the events above are found.
            const auto out = runner.Run (1, input, [&] (int block)
            {
                auto& head = runner.head;
                if (finishing && block == blocks - 200)
                    head.playing = false;
                else if (! finishing && random.nextInt (300) == 0)
                    head.playing = ! head.playing;
                // Six beats are no multiple of a 4-beat phrase, so the wrap also jumps within the
                // phrase, from its beat 2 to its start.
                if (head.playing && head.ppq >= 6.0)
                    head.ppq -= 6.0; // the song loops
                if (random.nextInt (200) == 0)
                    shift.SetShift (12 * (random.nextInt (7) - 3));
                if (random.nextInt (200) == 0)
                    rorudiv.SetChordType (random.nextInt (14));
                if (random.nextInt (400) == 0)
                    arp.SetPhraseLength (random.nextBool() ? 4.0 : 3.0);
            });

            int lastOffset = 0;
            for (const auto& e : out)
            {
                ASSERT_LE (e.data1, 127) << e;
                ASSERT_LE (e.data2, 127) << e;
                ASSERT_GE (e.offset, lastOffset) << e;
                ASSERT_LT (e.offset, runner.blockSize) << e;
                lastOffset = e.offset;
                const auto key = std::make_pair (e.status & 0x0f, e.data1);
                history[key].push_back (e);
                if ((e.status & 0xf0) == 0x90)
                {
                    // A second note-on of a sounding note would make its note-off cut this one.
                    ASSERT_FALSE (sounding[key]) << "note-on of a sounding note " << e;
                    sounding[key] = true;
                    ++noteOns;
                }
                else if ((e.status & 0xf0) == 0x80)
                {
                    sounding[key] = false;
                }
            }
        }

        // A chain that swallowed all notes would leave nothing hanging, so a minimum of output is
        // required.
        EXPECT_GT (noteOns, 100);
        for (const auto& [key, on] : sounding)
        {
            if (! on)
                continue;
            ADD_FAILURE() << "channel " << key.first + 1 << " note " << key.second << " hangs";
            // The last four events of the note are printed; the size check keeps the unsigned
            // subtraction from wrapping on shorter histories.
            const auto& h = history[key];
            for (size_t i = h.size() > 4 ? h.size() - 4 : 0; i < h.size(); ++i)
                std::cerr << "  " << h[i] << "\n";
        }
        EXPECT_EQ (runner.GetAllocations(), 0) << "the audio thread allocated";
    }

    SetSongScaleLockReader (nullptr);
}
