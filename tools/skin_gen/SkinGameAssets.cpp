/*
 * Draws a small arcade game's sprites and synthesises its sounds in memory, then saves them as PNG
 * and WAV files in one folder beside an XML drum kit. The picture functions hand a painting lambda
 * to Draw and return the image, which WritePng saves. Sound picks a recipe by file name, built
 * from Tone, Noise, Wobble and Mix as float samples and levelled by Finish, and WriteWav stores
 * the result. WriteGameAssets runs the stages in order and stops at the first failure, leaving
 * earlier files in place. The kit comes last, because WriteKit reads the finished WAV files back
 * for their lengths.
 */
#include "tools/skin_gen/SkinGameAssets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace SkinGameAssets
{
namespace
{
// The game's own green (the screens' highlight), and the sprites' colours over its black ground.
const juce::Colour green (51, 255, 0), cyan (80, 220, 255), magenta (235, 90, 230), yellow (250, 230, 70),
    red (240, 60, 50), gold (255, 190, 40), white (240, 240, 240), orange (255, 140, 30), grey (150, 155, 160);

// Both the synthesis and the WAV header use this rate, so pitch and duration stay right only while
// they share it.
constexpr double sampleRate = 44100.0;

// Reports success only if the encoder succeeded and the stream holds no error after its buffer has
// been flushed.
bool WritePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file starts at its end, so without the delete a second run
    // would append to the old picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    const bool ok = juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return ok && ! out.getStatus().failed();
}

// The image starts fully transparent, so whatever the callback leaves unpainted stays see-through.
// The callback runs before the return and is not kept.
juce::Image Draw (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// --- the invaders, 48 x 32; frame 0 and 1 are the two poses of their legs or arms -------------

void Eyes (juce::Graphics& g, float y, float gap, float size)
{
    // The black stays set on the context, so callers draw the eyes after everything in the body
    // colour. The gap runs from the middle line, x = 24, to each eye's centre, while y is the top
    // edge.
    g.setColour (juce::Colours::black);
    g.fillEllipse (24.0f - gap - size / 2, y, size, size);
    g.fillEllipse (24.0f + gap - size / 2, y, size, size);
}

// Ten points: a round beetle on six legs.
juce::Image Beetle (juce::Colour colour, int frame, bool antennae)
{
    return Draw (48, 32, [=] (juce::Graphics& g) {
        g.setColour (colour);
        // The sign flips between the poses, and the middle leg of each side takes the opposite
        // sign below. In frame 0 the outer legs end 9 below their roots and the middle one 3; in
        // frame 1 it is 3 and 9.
        const float swing = frame == 0 ? 5.0f : -5.0f;
        for (int side : { -1, 1 })
            for (int k = 0; k < 3; ++k)
            {
                // Multiplying by side mirrors the legs about x = 24: the roots lie at 32, 37 and
                // 42 on the right, and at 16, 11 and 6 on the left.
                const float x = 24.0f + side * (8.0f + 5.0f * k), y = 18.0f + 2.0f * k;
                g.drawLine (x, y, x + side * 9.0f, y + 6.0f + (k % 2 == 0 ? swing : -swing) * 0.6f, 2.5f);
            }
        if (antennae)
        {
            g.drawLine (19.0f, 8.0f, 14.0f, 1.5f, 2.0f);
            g.drawLine (29.0f, 8.0f, 34.0f, 1.5f, 2.0f);
        }
        g.fillEllipse (10.0f, 6.0f, 28.0f, 20.0f);
        Eyes (g, 11.0f, 5.5f, 5.0f);
    });
}

// Twenty points: a jelly with four waving tentacles.
juce::Image Jelly (juce::Colour colour, int frame, int variant)
{
    return Draw (48, 32, [=] (juce::Graphics& g) {
        g.setColour (colour);
        juce::Path dome;
        // JUCE measures these angles clockwise from twelve o'clock, so minus to plus a quarter
        // turn keeps the upper half. The box runs from y = 2 to 34, which puts the flat edge at y
        // = 18; the tentacles start at 17 to join it without a gap.
        dome.addPieSegment (6.0f, 2.0f, 36.0f, 32.0f, -juce::MathConstants<float>::halfPi,
                            juce::MathConstants<float>::halfPi, 0.0f);
        g.fillPath (dome);
        for (int k = 0; k < 4; ++k)
        {
            const float x = 11.0f + 8.5f * k;
            // Neighbours bend opposite ways, and changing the frame flips all four. For k = 0 in
            // frame 0 the curve is pulled towards x = 15 and ends at x = 9; in frame 1 it is
            // pulled towards 7 and ends at 13.
            const float bend = ((k + frame) % 2 == 0 ? 4.0f : -4.0f);
            juce::Path tentacle;
            tentacle.startNewSubPath (x, 17.0f);
            tentacle.quadraticTo (x + bend, 24.0f, x - bend * 0.5f, 31.0f);
            g.strokePath (tentacle, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        // A variant above zero gets a bump on the crown, and its number also enlarges the eyes,
        // from 5 to 6 for variant 1.
        if (variant > 0)
            g.fillEllipse (22.0f, 0.0f, 4.0f, 4.0f);
        Eyes (g, 8.0f, 6.0f, 5.0f + (float) variant);
    });
}

// Forty points: a diamond with one eye and spikes that open and close.
juce::Image Diamond (juce::Colour colour, int frame)
{
    return Draw (48, 32, [=] (juce::Graphics& g) {
        g.setColour (colour);
        juce::Path body;
        body.addTriangle (24.0f, 1.0f, 40.0f, 16.0f, 8.0f, 16.0f);
        body.addTriangle (8.0f, 16.0f, 40.0f, 16.0f, 24.0f, 31.0f);
        g.fillPath (body);
        // The spike tips sit this far above and below the middle line: at y = 10 and 22 in frame
        // 0, and at 15 and 17 in frame 1, where they almost close. The roots start 2 inside the
        // body's side corners, so they stay attached.
        const float spread = frame == 0 ? 6.0f : 1.0f;
        for (int side : { -1, 1 })
        {
            g.drawLine (24.0f + side * 14.0f, 16.0f, 24.0f + side * 22.0f, 16.0f - spread, 2.5f);
            g.drawLine (24.0f + side * 14.0f, 16.0f, 24.0f + side * 22.0f, 16.0f + spread, 2.5f);
        }
        g.setColour (juce::Colours::black);
        g.fillEllipse (19.0f, 11.0f, 10.0f, 10.0f);
        g.setColour (colour);
        g.fillEllipse (23.0f, 14.0f, 3.0f, 3.0f);
    });
}

// The bonus ship: a saucer, 64 x 28, with a row of lights.
juce::Image Saucer (juce::Colour body, juce::Colour lights, bool star)
{
    return Draw (64, 28, [=] (juce::Graphics& g) {
        // The dome goes first so that the hull, painted next, covers its lower part.
        g.setColour (body.darker (0.3f));
        g.fillEllipse (20.0f, 1.0f, 24.0f, 18.0f);
        g.setColour (body);
        g.fillEllipse (1.0f, 10.0f, 62.0f, 14.0f);
        g.setColour (lights);
        for (int k = 0; k < 5; ++k)
            g.fillEllipse (8.0f + 11.0f * k, 15.0f, 4.0f, 4.0f);
        if (star)
        {
            juce::Path s;
            s.addStar ({ 32.0f, 9.0f }, 5, 2.5f, 6.5f);
            g.setColour (white);
            g.fillPath (s);
        }
    });
}

// --- the player's side ---------------------------------------------------------------------------

juce::Image Ship()
{
    return Draw (40, 24, [] (juce::Graphics& g) {
        g.setColour (green);
        g.fillRoundedRectangle (0.0f, 13.0f, 40.0f, 11.0f, 3.0f);
        g.fillRoundedRectangle (4.0f, 9.0f, 32.0f, 6.0f, 2.0f);
        g.fillRect (17.0f, 1.0f, 6.0f, 10.0f);
    });
}

// The ship when hit: its pieces flying apart among sparks.
juce::Image ShipHit()
{
    return Draw (40, 24, [] (juce::Graphics& g) {
        // The fixed seed makes the scatter repeatable. Each piece takes four values from the
        // sequence, so adding or removing a draw moves all the pieces after it.
        juce::Random random (7);
        for (int k = 0; k < 14; ++k)
        {
            g.setColour (k % 3 == 0 ? orange : green);
            const float x = random.nextFloat() * 36.0f, y = 8.0f + random.nextFloat() * 14.0f;
            g.fillRect (x, y, 2.0f + random.nextFloat() * 4.0f, 2.0f + random.nextFloat() * 3.0f);
        }
        g.setColour (yellow);
        for (int k = 0; k < 8; ++k)
        {
            // Eight sparks lie an eighth of a turn apart. They reach 10 sideways but only 8 up and
            // down, because the centre is at y = 15 in a picture 24 high.
            const float a = juce::MathConstants<float>::twoPi * k / 8.0f;
            g.drawLine (20.0f + 3.0f * std::cos (a), 15.0f + 3.0f * std::sin (a), 20.0f + 10.0f * std::cos (a),
                        15.0f + 8.0f * std::sin (a), 1.5f);
        }
    });
}

juce::Image PlayerMissile()
{
    return Draw (4, 14, [] (juce::Graphics& g) { g.fillAll (white); });
}

// The invaders' three missiles, 8 x 20: a zigzag, a plunger and a chain of beads.
juce::Image InvaderMissile (int kind)
{
    return Draw (8, 20, [=] (juce::Graphics& g) {
        // Kinds 1 and 2 are matched by number; any other value gives the orange beads.
        g.setColour (kind == 1 ? yellow : (kind == 2 ? white : orange));
        if (kind == 1)
        {
            juce::Path zig;
            zig.startNewSubPath (4.0f, 0.0f);
            // Odd points go right to x = 6 and even ones left to x = 2. Five steps of 4 bring the
            // line exactly to the bottom edge at y = 20.
            for (int k = 1; k <= 5; ++k)
                zig.lineTo (k % 2 == 0 ? 2.0f : 6.0f, 4.0f * k);
            g.strokePath (zig, juce::PathStrokeType (2.0f));
        }
        else if (kind == 2)
        {
            g.fillRect (3.0f, 0.0f, 2.0f, 20.0f);
            g.fillRect (0.0f, 16.0f, 8.0f, 3.0f);
        }
        else
        {
            for (int k = 0; k < 4; ++k)
                g.fillEllipse (1.5f, 0.5f + 5.0f * k, 5.0f, 4.0f);
        }
    });
}

// An invader bursting: rays from its middle, 48 x 32.
juce::Image Explosion()
{
    return Draw (48, 32, [] (juce::Graphics& g) {
        for (int k = 0; k < 12; ++k)
        {
            const float a = juce::MathConstants<float>::twoPi * k / 12.0f;
            // Long and short rays alternate. The factor 1.4 below stretches them sideways to suit
            // the wide picture: a long ray reaches 21 horizontally and 15 vertically, which keeps
            // its end inside 48 x 32.
            const float inner = 4.0f, outer = k % 2 == 0 ? 15.0f : 10.0f;
            g.setColour (k % 2 == 0 ? white : orange);
            g.drawLine (24.0f + inner * std::cos (a), 16.0f + inner * std::sin (a), 24.0f + outer * 1.4f * std::cos (a),
                        16.0f + outer * std::sin (a), 2.5f);
        }
    });
}

// A bunker, 88 x 64: an arch with rounded shoulders, opaque green, transparent around.
juce::Image Bunker()
{
    return Draw (88, 64, [] (juce::Graphics& g) {
        juce::Path p;
        p.startNewSubPath (0.0f, 64.0f);
        p.lineTo (0.0f, 18.0f);
        p.quadraticTo (0.0f, 0.0f, 18.0f, 0.0f);
        p.lineTo (70.0f, 0.0f);
        p.quadraticTo (88.0f, 0.0f, 88.0f, 18.0f);
        p.lineTo (88.0f, 64.0f);
        p.lineTo (62.0f, 64.0f);
        p.lineTo (62.0f, 54.0f);
        // This curve cuts the opening between two legs, each 26 wide. Its control points are at y
        // = 38, but the curve itself peaks at (54 + 3 * 38 + 3 * 38 + 54) / 8 = 42, so 42 rows
        // stay solid above the middle.
        p.cubicTo (62.0f, 38.0f, 26.0f, 38.0f, 26.0f, 54.0f);
        p.lineTo (26.0f, 64.0f);
        p.closeSubPath();
        g.setColour (green);
        g.fillPath (p);
    });
}

// The fire button, 60 x 60: raised when up, sunk and brighter when pressed.
juce::Image FireButton (bool pressed)
{
    return Draw (60, 60, [=] (juce::Graphics& g) {
        g.setColour (grey.darker (0.6f));
        g.fillEllipse (1.0f, 1.0f, 58.0f, 58.0f);
        const float inset = pressed ? 8.0f : 5.0f;
        // Up, the face is 50 across at (5, 3), lifted by 2; pressed, it is 44 across at (8, 8),
        // centred in the dark ring. The highlight below is placed relative to the face and drawn
        // only when up.
        const auto face = juce::Rectangle<float> (inset, inset - (pressed ? 0.0f : 2.0f), 60.0f - 2 * inset, 60.0f - 2 * inset);
        const auto base = pressed ? red.brighter (0.3f) : red.darker (0.2f);
        g.setGradientFill (juce::ColourGradient (base.brighter (0.5f), face.getX(), face.getY(), base.darker (0.5f),
                                                 face.getRight(), face.getBottom(), false));
        g.fillEllipse (face);
        if (! pressed)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.fillEllipse (face.getX() + 10.0f, face.getY() + 6.0f, 14.0f, 8.0f);
        }
    });
}

// The joystick's knob, 40 x 40: a grey ball lit from the top left.
juce::Image Knob()
{
    return Draw (40, 40, [] (juce::Graphics& g) {
        // The last argument makes the gradient radial: it is brightest at (13, 11) and reaches the
        // dark colour at the distance of (36, 38), about 35.5 away.
        g.setGradientFill (juce::ColourGradient (grey.brighter (0.8f), 13.0f, 11.0f, grey.darker (0.7f), 36.0f, 38.0f, true));
        g.fillEllipse (1.0f, 1.0f, 38.0f, 38.0f);
    });
}

// --- the logo: the game's name in block letters -------------------------------------------------

const char* Letter (juce::juce_wchar c)
{
    // Each pattern is a grid 5 cells wide and 7 high, stored row by row, so cell k lies in column
    // k % 5 and row k / 5. BlockText reads 35 characters without checking the length, so a new
    // letter must supply them all.
    switch (c)
    {
        case 'T': return "#####..#....#....#....#....#....#..";
        case 'I': return "#####..#....#....#....#....#..#####";
        case 'N': return "#...###..##.#.##..###...##...##...#";
        case 'D': return "####.#...##...##...##...##...#####.";
        case 'E': return "######....#....####.#....#....#####";
        case 'R': return "####.#...##...#####.#.#..#..#.#...#";
        case 'V': return "#...##...##...##...##...#.#.#...#..";
        case 'A': return ".###.#...##...#######...##...##...#";
        case 'S': return ".#####....#.....###.....#....#####.";
        default: return nullptr;
    }
}

// Each character moves x on by six cells, five for the letter and one for the gap. A character
// without a pattern draws nothing but still takes its space.
void BlockText (juce::Graphics& g, const juce::String& text, float x, float y, float cell, juce::Colour colour)
{
    g.setColour (colour);
    for (auto c : text)
    {
        if (const char* cells = Letter (c))
            for (int k = 0; k < 35; ++k)
                if (cells[k] == '#')
                    g.fillRoundedRectangle (x + cell * (k % 5) + 1.0f, y + cell * (k / 5) + 1.0f, cell - 2.0f, cell - 2.0f, 2.0f);
        x += 6.0f * cell;
    }
}

juce::Image Logo()
{
    // The painting lambda captures nothing; it can read the width because these are compile-time
    // constants.
    constexpr int w = 600, h = 200;
    return Draw (w, h, [] (juce::Graphics& g) {
        const float cell = 11.0f;
        // The last letter has no gap after it, so n letters span 6n - 1 cells. Six letters take 35
        // * 11 = 385 and start at 107.5; eight take 517 and start at 41.5.
        auto centred = [&] (const juce::String& text) { return (w - (6.0f * text.length() - 1.0f) * cell) / 2.0f; };
        BlockText (g, "TINDER", centred ("TINDER"), 12.0f, cell, red);
        BlockText (g, "INVADERS", centred ("INVADERS"), 12.0f + 9.0f * cell, cell, green);
    });
}

// --- the sounds -------------------------------------------------------------------------------

using Samples = std::vector<float>;

// A tone of a few odd harmonics (a soft square) at a frequency that may glide, under a decay.
Samples Tone (double seconds, double fromHz, double toHz, double decay, int harmonics = 3)
{
    Samples out ((size_t) (seconds * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate, u = t / seconds;
        // The glide is exponential, so it covers equal musical intervals in equal times: from 1400
        // to 500 Hz, the halfway point is about 837 Hz, not 950. Both frequencies must be above
        // zero; equal ones give a steady note.
        const double hz = fromHz * std::pow (toHz / fromHz, u);
        // Adding up the phase sample by sample keeps the wave continuous while the frequency
        // moves.
        phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
        double v = 0.0;
        // Harmonic 2k + 1 is added at 1 / (2k + 1) of the strength. The default of three gives the
        // fundamental, the third and the fifth; one gives a pure sine.
        for (int k = 0; k < harmonics; ++k)
            v += std::sin ((2 * k + 1) * phase) / (2 * k + 1);
        out[i] = (float) (v * std::exp (-t * decay));
    }
    return out;
}

// White noise, smoothed by a one-pole low-pass (0 < smoothing < 1; higher is darker), decaying.
Samples Noise (double seconds, double smoothing, double decay, int seed)
{
    juce::Random random (seed);
    Samples out ((size_t) (seconds * sampleRate));
    double y = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Each step keeps the smoothing share of the last value and takes the rest from a new
        // random number between -1 and 1. Higher smoothing also makes the noise quieter, which
        // matters when Mix combines it with a tone.
        y = smoothing * y + (1.0 - smoothing) * (random.nextDouble() * 2.0 - 1.0);
        out[i] = (float) (y * std::exp (-(double) i / sampleRate * decay));
    }
    return out;
}

// A tone whose pitch wobbles around a centre, as the bonus ship's hum.
Samples Wobble (double seconds, double hz, double depth, double rate, double decay)
{
    Samples out ((size_t) (seconds * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        // The momentary frequency swings by depth either side of hz, rate times a second: 700 with
        // a depth of 180 moves between 520 and 880 Hz.
        phase += juce::MathConstants<double>::twoPi * (hz + depth * std::sin (juce::MathConstants<double>::twoPi * rate * t)) / sampleRate;
        out[i] = (float) (std::sin (phase) * std::exp (-t * decay));
    }
    return out;
}

// The result is as long as the longer input, with the shorter one continued as silence. Only b is
// scaled, and the sum may pass 1, so the callers send it through Finish.
Samples Mix (const Samples& a, const Samples& b, float gainB)
{
    Samples out (std::max (a.size(), b.size()), 0.0f);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (i < a.size() ? a[i] : 0.0f) + (i < b.size() ? gainB * b[i] : 0.0f);
    return out;
}

// A 3 ms fade-in against clicks, a 5 ms fade-out to silence, and the peak at 0.7.
Samples Finish (Samples s)
{
    // These are sample counts, cut down to whole numbers: 132 and 220 at 44100 Hz.
    const size_t in = (size_t) (0.003 * sampleRate), out = (size_t) (0.005 * sampleRate);
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (i < in)
            s[i] *= (float) i / (float) in;
        // Written as a sum because the sizes are unsigned: subtracting the fade from a shorter
        // sound would wrap round. The last sample keeps 1/220 of its level.
        if (i + out > s.size())
            s[i] *= (float) (s.size() - i) / (float) out;
    }
    // Measured after the fades, so the loudest sample that remains is the one brought to 0.7.
    float peak = 0.0f;
    for (auto v : s)
        peak = std::max (peak, std::abs (v));
    // An empty or silent sound has no peak, and scaling it would divide by zero.
    if (peak > 0.0f)
        for (auto& v : s)
            v *= 0.7f / peak;
    return s;
}

// Writes one channel of 16-bit samples. The writer completes the WAV header when it is destroyed
// on return, so the file can be read back once this function has ended.
bool WriteWav (const Samples& samples, const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only after the null check: if no writer was made, the unique_ptr still has to
    // delete the stream, and if one was, two owners would delete it twice.
    stream.release();   // the writer owns it now
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

// The names must match padSounds exactly. A name without a recipe gives an empty vector, not an
// error.
Samples Sound (const juce::String& name)
{
    // The march: four low notes stepping down, one per move of the formation.
    if (name == "TI-M1.wav") return Finish (Tone (0.12, 98.0, 98.0, 18.0, 5));
    if (name == "TI-M2.wav") return Finish (Tone (0.12, 87.3, 87.3, 18.0, 5));
    if (name == "TI-M3.wav") return Finish (Tone (0.12, 77.8, 77.8, 18.0, 5));
    if (name == "TI-M4.wav") return Finish (Tone (0.12, 73.4, 73.4, 18.0, 5));
    if (name == "TI-IS.wav") return Finish (Tone (0.09, 1400.0, 500.0, 20.0, 2));                        // an invader fires
    // The noise recipes each use their own seed, so no two bursts are built on the same random
    // sequence.
    if (name == "TI-IE.wav") return Finish (Mix (Noise (0.25, 0.3, 14.0, 11), Tone (0.25, 400.0, 120.0, 14.0), 0.4f)); // an invader bursts
    // The noise dies away about twice as fast as the tone, so it colours mainly the start of the
    // shot.
    if (name == "TI-PS.wav") return Finish (Mix (Tone (0.16, 1800.0, 300.0, 12.0, 1), Noise (0.16, 0.1, 25.0, 12), 0.3f)); // the player fires
    if (name == "TI-PE.wav") return Finish (Noise (0.7, 0.85, 5.0, 13));                               // the ship is hit
    if (name == "TI-MS.wav") return Finish (Wobble (0.5, 700.0, 180.0, 11.0, 1.5));                    // the bonus ship flies in
    if (name == "TI-ME.wav") return Finish (Mix (Tone (0.6, 1200.0, 150.0, 4.0, 2), Noise (0.6, 0.6, 6.0, 14), 0.6f)); // it is hit
    return {};
}

// The sounds are added in padSounds order, which is what ties each one to its pad.
bool WriteKit (const juce::File& folder)
{
    juce::XmlElement kit ("drumkit");
    kit.setAttribute ("name", "TI");
    kit.setAttribute ("version", 1);
    for (const char* name : padSounds)
    {
        const auto file = folder.getChildFile (name);
        // The stream's ownership passes to the reader, and the final true has it deleted if the
        // file cannot be opened as WAV.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return false;
        auto* sound = kit.createNewChildElement ("sound");
        sound->setAttribute ("name", file.getFileNameWithoutExtension());
        sound->setAttribute ("gain", "1.0");
        sound->setAttribute ("pan2", "0.0");
        sound->setAttribute ("pitch", "0.5");
        auto* sample = sound->createNewChildElement ("sample");
        // By file name alone: the sampler finds it in the kit's own folder.
        sample->setAttribute ("filename", name);
        sample->setAttribute ("start_sample", 0);
        // The end is the file's full length, one past the last sample: a quarter-second sound
        // gives 11025.
        sample->setAttribute ("end_sample", (int) reader->lengthInSamples);
    }
    return kit.writeTo (folder.getChildFile ("TI.drumkit"));
}
} // namespace

bool WriteGameAssets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;

    // Pictures 1 to 12: the bonus ship (1) and its rare form (11), the twenty-point jellies (2-4),
    // the forty-point diamonds (5, 6) and the ten-point beetles (7-10, 12).
    const juce::Image numbered[] = {
        Saucer (red, yellow, false), Jelly (cyan, 0, 0), Jelly (cyan, 1, 0), Jelly (cyan, 0, 1),
        Diamond (magenta, 0), Diamond (magenta, 1), Beetle (yellow, 0, false), Beetle (yellow, 1, false),
        Beetle (yellow, 0, true), Beetle (yellow, 1, true), Saucer (gold, white, true), Beetle (yellow.withRotatedHue (0.05f), 0, false),
    };
    // The position in the table decides the file name, so inserting a picture renumbers those
    // after it. The limit of 12 must follow the table's size.
    for (int k = 0; k < 12; ++k)
        if (! WritePng (numbered[k], folder.getChildFile (juce::String (k + 1) + ".png")))
            return false;

    // The whole table is drawn before the loop writes its first file.
    const std::pair<const char*, juce::Image> named[] = {
        { "TI-S.png", Ship() }, { "TI-SE.png", ShipHit() }, { "TI-PM.png", PlayerMissile() },
        { "TI-IM1.png", InvaderMissile (1) }, { "TI-IM2.png", InvaderMissile (2) }, { "TI-IM3.png", InvaderMissile (3) },
        { "TI-IE.png", Explosion() }, { "TI-B.png", Bunker() }, { "TI-FU.png", FireButton (false) },
        { "TI-FD.png", FireButton (true) }, { "TI-JS.png", Knob() }, { "TILogo.png", Logo() },
    };
    for (const auto& [name, image] : named)
        if (! WritePng (image, folder.getChildFile (name)))
            return false;

    // Sound and WriteKit rely on this same list, so a new entry also needs a recipe in Sound.
    for (const char* name : padSounds)
        if (! WriteWav (Sound (name), folder.getChildFile (name)))
            return false;

    return WriteKit (folder);
}
} // namespace SkinGameAssets
