/*
 * Turns the file names of a skin's icons into SVG documents. GetIcons supplies the names with
 * their sizes and colours; MakeSvg takes one such entry, asks MakeGlyph for an outline, fits it
 * into the icon's size and has ToSvgPathData spell it out as path text. MakeGlyph picks the
 * outline by searching the name for known words, and the small helpers build the shapes in a space
 * of 100 by 100 units with y growing downwards. A path's winding flag is part of its drawing: it
 * travels from the helper to the SVG's fill rule, and the holes depend on it.
 */
#include "tools/skin_gen/SkinGlyphs.h"

namespace SkinGlyphs
{
namespace
{
// iconGrey is the default that GetIcons falls back on; the others are passed for single groups of
// icons. All are opaque, and MakeSvg writes just their red, green and blue parts.
const juce::Colour iconGrey (226, 226, 226), white (255, 255, 255), red (210, 60, 70), toolBlue (85, 152, 177);

// The corners are joined in the order given. That order sets the direction the outline runs in,
// which matters once a triangle shares a path with overlapping shapes under the nonzero rule.
juce::Path Triangle (float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle (x1, y1, x2, y2, x3, y3);
    return p;
}

juce::Path Rect (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

// Two circles round one centre; filling leaves the band between them. thickness has to stay below
// r, or the inner circle's size drops to zero or less. Ring (50, 50, 34, 10) reaches from 16 to 84
// outside and from 26 to 74 inside.
juce::Path Ring (float cx, float cy, float r, float thickness)
{
    juce::Path p;
    p.addEllipse (cx - r, cy - r, 2 * r, 2 * r);
    p.addEllipse (cx - r + thickness, cy - r + thickness, 2 * (r - thickness), 2 * (r - thickness));
    // Even-odd filling paints a point that lies inside an odd number of outlines, so the inner
    // circle becomes a hole; under the nonzero rule the whole disc would be solid. Shapes added to
    // the ring later are counted too: in the "radio" glyph the middle dot is the fifth outline
    // round its points and is painted.
    p.setUsingNonZeroWinding (false);
    return p;
}

// The directions are 1 left, 2 right and 3 down. Any other value points up, and the table below
// passes 4 for that. These numbers are separate from any enum, so a new direction needs its own
// case.
juce::Path Arrow (int direction)
{
    switch (direction)
    {
        case 1:  return Triangle (20, 50, 75, 15, 75, 85);
        case 2:  return Triangle (80, 50, 25, 15, 25, 85);
        case 3:  return Triangle (15, 25, 85, 25, 50, 80);
        default: return Triangle (15, 75, 85, 75, 50, 20);
    }
}

// Spreads the bars' centres evenly from y = 20 to y = 80 and puts each top 5 units higher, half of
// a bar's height. Lines (3) gives tops at 15, 45 and 75, Lines (4) at 15, 35, 55 and 75.
juce::Path Lines (int count)
{
    juce::Path p;
    // jmax keeps the divisor at 1 or more, so a count of 1 draws a single bar with its top at 15
    // instead of dividing by zero. A count of 0 leaves the path empty.
    for (int i = 0; i < count; ++i)
        p.addRoundedRectangle (15.0f, 20.0f + (float) i * 60.0f / (float) juce::jmax (1, count - 1) - 5.0f, 70.0f, 10.0f, 4.0f);
    return p;
}

juce::Path Cross()
{
    juce::Path p;
    // Both bars are laid round the origin, not round the box's centre, because the rotation below
    // turns about the origin.
    p.addRectangle (-6.0f, -40.0f, 12.0f, 80.0f);
    p.addRectangle (-40.0f, -6.0f, 80.0f, 12.0f);
    // The rotation has to come before the move. It turns the plus by 45 degrees in place, and the
    // move then carries its centre to (50, 50); the other way round the centre would swing away
    // from the middle of the box.
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f).translated (50.0f, 50.0f));
    return p;
}

juce::Path Plus()
{
    juce::Path p;
    // The two bars run in the same direction, so the 14 by 14 square where they cross stays filled
    // under a path's default nonzero rule. Switching this path to even-odd would punch a hole
    // there.
    p.addRectangle (43.0f, 15.0f, 14.0f, 70.0f);
    p.addRectangle (15.0f, 43.0f, 70.0f, 14.0f);
    return p;
}

// A glyph for a name no drawing is made for: a frame with bars whose lengths come from the
// name, so that different icons look different.
juce::Path Generic (const juce::String& name)
{
    juce::Path p;
    p.addRoundedRectangle (10.0f, 10.0f, 80.0f, 80.0f, 14.0f);
    p.addRoundedRectangle (18.0f, 18.0f, 64.0f, 64.0f, 8.0f);
    // With even-odd filling the second rounded rectangle cuts the frame open. The bars lie inside
    // both rectangles, which makes them the third outline, so they are painted again.
    p.setUsingNonZeroWinding (false);
    // The cast to unsigned matters: a hash code can be negative, and a negative remainder below
    // would make a bar shorter than its minimum.
    const auto hash = (juce::uint32) name.hashCode();
    for (int i = 0; i < 3; ++i)
    {
        // Each bar reads the hash from 5 bits further up and takes a remainder of 0 to 27, so
        // lengths run from 16 to 43. A hash of 100 gives 100 % 28 = 16, then 3, then 0: bars of
        // 32, 19 and 16. Starting at x = 28, the longest ends at 71, inside the inner frame's edge
        // at 82.
        const float length = 16.0f + (float) ((hash >> (i * 5)) % 28u);
        p.addRectangle (28.0f, 30.0f + (float) i * 15.0f, length, 9.0f);
    }
    return p;
}

// The toolbox's pointer: an arrow cursor, scaled and moved.
juce::Path Pointer (float scale, float dx, float dy)
{
    // The outline starts at the tip, (25, 10), and runs down the left side, round the tail and
    // back along the right.
    juce::Path p;
    p.startNewSubPath (25, 10);
    p.lineTo (25, 80);
    p.lineTo (42, 64);
    p.lineTo (55, 90);
    p.lineTo (66, 85);
    p.lineTo (53, 59);
    p.lineTo (75, 59);
    p.closeSubPath();
    // Scaling is about the origin and comes first, so dx and dy are in final units and are not
    // scaled. Pointer (0.6, 30, 24) takes the tip from (25, 10) to (45, 30).
    p.applyTransform (juce::AffineTransform::scale (scale).translated (dx, dy));
    return p;
}

// A rectangle's outline of the thickness.
juce::Path Frame (float x, float y, float w, float h, float thickness)
{
    juce::Path p = Rect (x, y, w, h);
    // The inner rectangle is smaller by the thickness on every side, so the thickness must be less
    // than half of the shorter side for a hole to be left.
    p.addRectangle (x + thickness, y + thickness, w - 2 * thickness, h - 2 * thickness);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path DashedBox()
{
    juce::Path p;
    for (int i = 0; i < 4; ++i)
    {
        // Dashes start at 8, 30, 52 and 74. Each is 14 long with a gap of 8 to the next, and the
        // last one ends at 88. The same positions serve the horizontal and the vertical sides.
        const float at = 8.0f + (float) i * 22.0f;
        p.addRectangle (at, 8, 14, 8);
        p.addRectangle (at, 84, 14, 8);
        p.addRectangle (8, at, 8, 14);
        p.addRectangle (84, at, 8, 14);
    }
    // At this scale the pointer covers 45 to 75 across and 30 to 78 down, which keeps it clear of
    // the dashes.
    p.addPath (Pointer (0.6f, 30, 24));
    return p;
}

juce::Path FourArrows()
{
    juce::Path p = Plus();
    p.addTriangle (50, 2, 34, 20, 66, 20);
    p.addTriangle (50, 98, 34, 80, 66, 80);
    p.addTriangle (2, 50, 20, 34, 20, 66);
    p.addTriangle (98, 50, 80, 34, 80, 66);
    return p;
}

juce::Path TwoFrames()
{
    // Copying the first frame also copies its even-odd flag. addPath brings in outlines alone and
    // leaves the flag of the path it adds to, so the second frame's hole relies on the first one's
    // setting.
    juce::Path p = Frame (10, 10, 56, 56, 10);
    p.addPath (Frame (34, 34, 56, 56, 10));
    return p;
}

// One row of the table in MakeGlyph: a word to look for and the function that draws its glyph. The
// rows' lambdas capture nothing, which is what lets them convert to a plain function pointer.
struct Rule
{
    // Has to be in lower case, because it is compared with case against a name that has already
    // been lowered.
    const char* word;
    juce::Path (*make)();
};
} // namespace

// The outline takes up 22 to 78 across and 4 to 96 down, so it is taller than wide and in a wide
// icon its size is set by the height. Both the "logo" and the "title" rows draw it.
juce::Path MakeLogoMark()
{
    juce::Path p;
    p.startNewSubPath (58.0f, 4.0f);
    p.lineTo (22.0f, 56.0f);
    p.lineTo (46.0f, 56.0f);
    p.lineTo (38.0f, 96.0f);
    p.lineTo (78.0f, 40.0f);
    p.lineTo (54.0f, 40.0f);
    p.closeSubPath();
    return p;
}

// Finds the glyph by substring, so one row serves a whole family: "paste" matches both
// paste_icon.svg and tool_paste.svg. The path comes back in its own units, and MakeSvg does the
// scaling.
juce::Path MakeGlyph (const juce::String& fileName)
{
    // Cuts the extension at the last dot, keeping the whole name if there is none, and lowers the
    // case, so that "TB_Radio_icon.svg" becomes "tb_radio_icon" and meets the word "radio".
    const auto name = fileName.upToLastOccurrenceOf (".", false, false).toLowerCase();

    // Checked in order: the first word found in the name decides.
    static const Rule rules[] = {
        // The toolbox's tools without a drawing of their own elsewhere.
        { "tool_selection", [] { return Pointer (1.0f, 5, 0); } },
        { "tool_multi_select", [] { return DashedBox(); } },
        { "tool_scroll", [] { return FourArrows(); } },
        { "tool_duplicate", [] { return TwoFrames(); } },
        { "logo", [] { return MakeLogoMark(); } },
        { "title", [] { return MakeLogoMark(); } },
        { "play", [] { return Arrow (2); } },
        { "stop", [] { return Rect (22, 22, 56, 56); } },
        { "pause", [] { juce::Path p = Rect (22, 18, 20, 64); p.addRectangle (58, 18, 20, 64); return p; } },
        { "record", [] { juce::Path p; p.addEllipse (18, 18, 64, 64); return p; } },
        { "return_to_zero", [] { juce::Path p = Triangle (85, 15, 85, 85, 30, 50); p.addRectangle (15, 15, 12, 70); return p; } },
        { "arm", [] { juce::Path p; p.addEllipse (20, 20, 60, 60); return p; } },
        { "monitor", [] { return Ring (50, 50, 34, 10); } },
        { "scale_lock", [] { juce::Path p = Rect (22, 45, 56, 40); p.addRectangle (32, 18, 10, 30); p.addRectangle (58, 18, 10, 30); p.addRectangle (32, 15, 36, 10); return p; } },
        { "menu", [] { return Lines (3); } },
        { "left_arrow", [] { return Arrow (1); } },
        { "right_arrow", [] { return Arrow (2); } },
        { "back_arrow", [] { return Arrow (1); } },
        { "up_arrow", [] { return Arrow (4); } },
        { "arrow_up", [] { return Arrow (4); } },
        { "move_up", [] { return Arrow (4); } },
        { "go_up", [] { return Arrow (4); } },
        { "down_arrow", [] { return Arrow (3); } },
        { "arrow_down", [] { return Arrow (3); } },
        { "move_down", [] { return Arrow (3); } },
        { "drop_down", [] { return Arrow (3); } },
        { "combo", [] { return Arrow (3); } },
        { "sub_menu", [] { return Arrow (2); } },
        { "small_arrow_left", [] { return Arrow (1); } },
        { "small_arrow_right", [] { return Arrow (2); } },
        { "minus", [] { return Rect (15, 43, 70, 14); } },
        { "plus", [] { return Plus(); } },
        { "add_part", [] { return Plus(); } },
        { "close", [] { return Cross(); } },
        { "delete", [] { return Cross(); } },
        { "exit", [] { return Cross(); } },
        { "minimize", [] { return Rect (20, 70, 60, 12); } },
        { "maximize", [] { juce::Path p = Rect (18, 18, 64, 64); p.addRectangle (28, 34, 44, 38); p.setUsingNonZeroWinding (false); return p; } },
        { "restore", [] { juce::Path p = Rect (14, 30, 54, 54); p.addRectangle (24, 44, 34, 30); p.setUsingNonZeroWinding (false); p.addRectangle (32, 14, 54, 10); p.addRectangle (76, 14, 10, 50); return p; } },
        { "copy", [] { juce::Path p = Rect (14, 30, 50, 56); p.addRectangle (36, 14, 50, 10); p.addRectangle (76, 14, 10, 50); return p; } },
        { "paste", [] { juce::Path p = Rect (20, 22, 60, 66); p.addRectangle (36, 12, 28, 14); return p; } },
        { "cut", [] { juce::Path p = Ring (30, 70, 14, 6); p.addPath (Ring (70, 70, 14, 6)); p.addTriangle (34, 58, 44, 58, 72, 10); p.addTriangle (66, 58, 56, 58, 28, 10); return p; } },
        { "split", [] { juce::Path p = Rect (45, 10, 10, 30); p.addRectangle (45, 60, 10, 30); p.addRectangle (15, 45, 70, 10); return p; } },
        { "loop", [] { juce::Path p = Ring (50, 50, 36, 10); p.addTriangle (70, 6, 94, 18, 72, 30); return p; } },
        { "metronome", [] { juce::Path p = Triangle (50, 10, 85, 90, 15, 90); p.addTriangle (48, 60, 56, 60, 80, 18); return p; } },
        { "undo", [] { juce::Path p = Ring (55, 55, 30, 10); p.addTriangle (5, 40, 35, 40, 20, 65); return p; } },
        { "redo", [] { juce::Path p = Ring (45, 55, 30, 10); p.addTriangle (95, 40, 65, 40, 80, 65); return p; } },
        { "home", [] { juce::Path p = Triangle (50, 12, 90, 48, 10, 48); p.addRectangle (22, 48, 56, 40); return p; } },
        { "file", [] { juce::Path p = Rect (22, 10, 44, 80); p.addTriangle (66, 10, 66, 34, 80, 34); p.addRectangle (66, 34, 14, 56); return p; } },
        { "help", [] { juce::Path p = Ring (50, 50, 38, 10); p.addEllipse (43, 60, 14, 14); p.addRectangle (44, 26, 12, 28); return p; } },
        { "share", [] { juce::Path p; p.addEllipse (10, 40, 22, 22); p.addEllipse (66, 12, 22, 22); p.addEllipse (66, 66, 22, 22); p.addRectangle (22, 46, 56, 8); return p; } },
        { "solo", [] { return Ring (50, 50, 34, 12); } },
        { "mute", [] { juce::Path p = Triangle (15, 50, 45, 20, 45, 80); p.addPath (Cross(), juce::AffineTransform::scale (0.4f).translated (52, 30)); return p; } },
        { "quantize", [] { juce::Path p; for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) p.addRectangle (14.0f + i * 26.0f, 14.0f + j * 26.0f, 20, 20); return p; } },
        { "swing", [] { juce::Path p; p.addEllipse (12, 50, 26, 26); p.addEllipse (62, 24, 26, 26); p.addRectangle (30, 36, 44, 8); return p; } },
        { "fullscreen", [] { juce::Path p = Triangle (10, 10, 40, 10, 10, 40); p.addTriangle (90, 90, 60, 90, 90, 60); p.addTriangle (90, 10, 90, 40, 60, 10); p.addTriangle (10, 90, 10, 60, 40, 90); return p; } },
        { "resize", [] { juce::Path p = Triangle (10, 50, 35, 25, 35, 75); p.addTriangle (90, 50, 65, 25, 65, 75); p.addRectangle (35, 44, 30, 12); return p; } },
        { "mixer", [] { juce::Path p; for (int i = 0; i < 3; ++i) { p.addRectangle (18.0f + i * 28.0f, 10, 8, 80); p.addRectangle (12.0f + i * 28.0f, 20.0f + i * 22.0f, 20, 12); } return p; } },
        { "midi_keys", [] { juce::Path p; for (int i = 0; i < 5; ++i) p.addRectangle (10.0f + i * 17.0f, 20, 14, 60); return p; } },
        { "drum", [] { juce::Path p; p.addEllipse (14, 20, 72, 30); p.addRectangle (14, 35, 72, 40); return p; } },
        { "envelope", [] { juce::Path p; p.startNewSubPath (8, 88); p.lineTo (30, 12); p.lineTo (50, 50); p.lineTo (75, 50); p.lineTo (92, 88); p.closeSubPath(); return p; } },
        { "freeze", [] { juce::Path p = Plus(); p.addPath (Cross()); return p; } },
        { "cart", [] { juce::Path p = Triangle (10, 20, 90, 20, 78, 62); p.addRectangle (22, 20, 56, 42); p.addEllipse (24, 70, 16, 16); p.addEllipse (62, 70, 16, 16); return p; } },
        { "view", [] { juce::Path p; p.addEllipse (8, 28, 84, 44); p.addEllipse (38, 38, 24, 24); p.setUsingNonZeroWinding (false); return p; } },
        { "language", [] { return Ring (50, 50, 38, 8); } },
        { "midi_track", [] { juce::Path p; for (int i = 0; i < 4; ++i) p.addRectangle (14.0f + i * 19.0f, 16.0f + (i % 2) * 20.0f, 14, 50); return p; } },
        { "audio_track", [] { juce::Path p; for (int i = 0; i < 7; ++i) { const float h = 20.0f + (float) ((i * 37) % 60); p.addRectangle (10.0f + i * 12.0f, 50.0f - h / 2, 8, h); } return p; } },
        { "radio", [] { juce::Path p = Ring (50, 50, 40, 8); p.addPath (Ring (50, 50, 24, 8)); p.addEllipse (42, 42, 16, 16); return p; } },
        { "cursor", [] { return Triangle (20, 10, 20, 80, 70, 55); } },
        { "fade_in", [] { return Triangle (10, 90, 90, 90, 90, 10); } },
        { "fade_out", [] { return Triangle (10, 10, 10, 90, 90, 90); } },
        { "ribbon", [] { return Triangle (0, 0, 100, 0, 100, 100); } },
        { "follow", [] { juce::Path p = Arrow (2); p.addRectangle (8, 20, 10, 60); return p; } },
        { "color", [] { juce::Path p; p.addEllipse (10, 10, 80, 80); return p; } },
        { "paint", [] { juce::Path p = Rect (40, 10, 20, 50); p.addTriangle (40, 60, 60, 60, 50, 90); return p; } },
        { "fresh_start", [] { return Plus(); } },
        { "get_more", [] { juce::Path p = Arrow (3); p.addRectangle (14, 84, 72, 8); return p; } },
        { "riff_mason", [] { return Lines (4); } },
        { "master", [] { return Lines (2); } },
        { "send", [] { juce::Path p = Arrow (2); p.addRectangle (8, 44, 50, 12); return p; } },
        { "options", [] { juce::Path p = Ring (50, 50, 30, 14); p.addRectangle (44, 6, 12, 88); p.addRectangle (6, 44, 88, 12); return p; } },
    };

    // Since the first hit wins, a word that is part of another, or that can share a name with
    // another, has to be placed with care. "home_screen_logo" holds both "logo" and "home"; the
    // "logo" row stands earlier, so it gets the bolt and not the house.
    for (auto& rule : rules)
        if (name.contains (rule.word))
            return rule.make();
    // Names such as "bass_track" or "guitar_track" hold none of the words and end here. The same
    // name gives the same bars within a run, so no glyph has to be stored.
    return Generic (name);
}

// Walks the path's elements in order and writes one command for each. Triangle (20, 50, 75, 15,
// 75, 85) becomes "M20.000 50.000 L75.000 15.000 L75.000 85.000 Z". The winding flag has no place
// in this text, so the caller must write it separately. An empty path gives an empty string.
juce::String ToSvgPathData (const juce::Path& path)
{
    juce::String d;
    // Three decimals keep the text short while staying far finer than a pixel at the sizes listed
    // in GetIcons.
    auto n = [] (float v) { return juce::String (v, 3); };
    // next() has to be called before the first element is read, and it returns false after the
    // last one, so it serves as the loop's condition and its step at once.
    for (juce::Path::Iterator i (path); i.next();)
    {
        // The element type tells which coordinates of the iterator are valid: one point for a move
        // or a line, two for a quadratic curve, three for a cubic one and none for a close.
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: d << "M" << n (i.x1) << " " << n (i.y1) << " "; break;
            case juce::Path::Iterator::lineTo: d << "L" << n (i.x1) << " " << n (i.y1) << " "; break;
            case juce::Path::Iterator::quadraticTo: d << "Q" << n (i.x1) << " " << n (i.y1) << " " << n (i.x2) << " " << n (i.y2) << " "; break;
            case juce::Path::Iterator::cubicTo:
                d << "C" << n (i.x1) << " " << n (i.y1) << " " << n (i.x2) << " " << n (i.y2) << " " << n (i.x3) << " " << n (i.y3) << " ";
                break;
            case juce::Path::Iterator::closePath: d << "Z "; break;
            default: break;
        }
    }
    // Every command leaves a space behind it; this drops the last one.
    return d.trim();
}

// Works on its own copy of the glyph. The name is used just to choose the drawing and is not
// written into the document, so it needs no XML escaping.
juce::String MakeSvg (const Icon& icon)
{
    auto glyph = MakeGlyph (icon.name);
    const auto box = juce::Rectangle<float> (icon.width, icon.height);
    // The margin is 6 percent of the shorter side and is taken off all four sides: a 100 by 100
    // icon leaves 88 by 88 for the glyph, a 240 by 200 one leaves 216 by 176.
    const float inset = juce::jmin (icon.width, icon.height) * 0.06f;
    // Fits the glyph's own bounds into the reduced box, centred and with its proportions kept.
    // Where the glyph sat in its 100 by 100 space therefore no longer counts, only its shape. The
    // right arrow is 55 by 70 units, so it is scaled by 88 / 70 and ends up about 69 by 88. This
    // must be done before the path is turned into text.
    glyph.applyTransform (glyph.getTransformToScaleToFit (box.reduced (inset), true));

    juce::String svg;
    // The fill rule repeats the glyph's winding flag; without it rings and frames would come out
    // solid in a viewer, as nonzero is SVG's default. The colour is written as six hex digits,
    // without alpha.
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << icon.width << "\" height=\"" << icon.height
        << "\" viewBox=\"0 0 " << icon.width << " " << icon.height << "\">\n"
        // An invisible frame keeps the drawing's bounds at the whole box.
        << "  <rect x=\"0\" y=\"0\" width=\"" << icon.width << "\" height=\"" << icon.height << "\" fill=\"none\"/>\n"
        << "  <path fill=\"#" << icon.colour.toDisplayString (false) << "\" fill-rule=\""
        << (glyph.isUsingNonZeroWinding() ? "nonzero" : "evenodd") << "\" d=\"" << ToSvgPathData (glyph) << "\"/>\n"
        << "</svg>\n";
    return svg;
}

// Builds the list anew on each call, in the order of the groups below. Names are not checked for
// duplicates, and a name without a matching word still gets a drawing from Generic.
std::vector<Icon> GetIcons()
{
    std::vector<Icon> icons;
    // The defaults describe the common case, a grey 100 by 100 icon, so a group names its size or
    // colour when it differs. To pass a colour the size has to be given as well.
    auto add = [&icons] (std::initializer_list<const char*> names, float w = 100.0f, float h = 100.0f, juce::Colour c = iconGrey)
    {
        for (auto* name : names)
            icons.push_back ({ name, w, h, c });
    };

    // The toolbar, the menus and the store tabs; icons are square drawings that the scheme fits.
    add ({ "play_clip_icon.svg", "stop_icon.svg", "play_icon.svg", "record_clips_to_timeline.svg", "pause_icon.svg",
           "return_to_zero_icon.svg", "monitor_icon.svg", "menu_icon.svg", "plugin_menu_icon.svg", "midi_editor_menu_icon.svg",
           "left_arrow_icon.svg", "right_arrow_icon.svg", "paint_icon.svg", "options_icon.svg", "up_arrow_icon.svg",
           "down_arrow_icon.svg", "resize_left_icon.svg", "resize_right_icon.svg", "undo_icon.svg", "redo_icon.svg",
           "midi_keys_icon.svg", "drum_pads_icon.svg", "envelope_icon.svg", "loop_icon.svg", "metronome_icon.svg",
           "metronome_record_icon.svg", "quantize_icon.svg", "swing_icon.svg", "view_icon.svg", "fullscreen_icon.svg",
           "exit_icon.svg", "language_icon.svg", "selection_icon.svg", "multi_select_icon.svg", "copy_icon.svg", "cut_icon.svg",
           "paste_icon.svg", "delete_icon.svg", "split_icon.svg", "breakup_loops_icon.svg", "duplicate_icon.svg",
           "scroll_icon.svg", "rename_icon.svg", "color_icon.svg", "replace_icon.svg", "move_up_icon.svg", "move_down_icon.svg",
           "freeze_icon.svg", "back_arrow_icon.svg", "home_icon.svg", "file_icon.svg", "share_icon.svg", "store_cart_icon.svg",
           "help_icon.svg", "midi_learn_icon.svg", "drum_automation_icon.svg", "resize_vertical_icon.svg",
           "send_track_icon.svg", "master_track_icon.svg", "mixer_icon.svg", "follow_icon.svg", "add_part_icon.svg",
           "mute_icon.svg", "solo_icon.svg", "minus_icon.svg", "plus_icon.svg", "store_home_icon.svg", "store_loops_icon.svg",
           "store_sounds_icon.svg", "store_bundles_icon.svg", "store_features_icon.svg", "store_rewards_icon.svg",
           "store_my_stuff_icon.svg", "arrow_up_icon.svg", "arrow_down_icon.svg", "TB_Radio_icon.svg",
           // The toolkit's own: drop-down, sub-menu, go-up and combo arrows.
           "drop_down_arrow.svg", "sub_menu_arrow.svg", "go_up_icon.svg", "combo_arrow.svg" });
    // Pure white so that the light mode's darkening leaves them as they are.
    add ({ "scale_lock_icon.svg", "arm_active_icon.svg" }, 100.0f, 100.0f, white);
    // The toolbox windows' tools, in colour: their normal look is a desaturated copy, so the
    // current tool stands out.
    add ({ "tool_selection.svg", "tool_multi_select.svg", "tool_paint.svg", "tool_scroll.svg", "tool_paste.svg",
           "tool_split.svg", "tool_delete.svg", "tool_cut.svg", "tool_copy.svg", "tool_duplicate.svg",
           "tool_breakup_loops.svg" },
         100.0f, 100.0f, toolBlue);
    // All three names contain "record", so they share the filled disc and differ from the grey
    // record_clips_to_timeline.svg by colour alone.
    add ({ "record_clip_active_icon.svg", "record_clip_icon.svg", "record_icon.svg" }, 100.0f, 100.0f, red);
    // The track kinds and the further track icons ("*_track.svg" lists every one of them).
    add ({ "midi_track.svg", "audio_track.svg", "drum_track.svg", "bass_track.svg", "keys_track.svg", "vocal_track.svg",
           "guitar_track.svg" });
    // In this wide box the margin is 2.4, which leaves 134.2 by 35.2. The bolt is 56 by 92 units,
    // so the height limits it to about 21 by 35, centred.
    add ({ "title.svg" }, 139.0f, 40.0f, white);
    add ({ "home_screen_logo.svg" }, 800.0f, 200.0f, white);
    // Without a colour argument this logo is drawn in iconGrey, unlike the two white ones above.
    add ({ "big_logo.svg" }, 280.0f, 280.0f);
    add ({ "riff_mason.svg", "fresh_start.svg", "get_more.svg" }, 240.0f, 200.0f);
    return icons;
}
}
