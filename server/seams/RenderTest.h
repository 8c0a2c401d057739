#pragma once

// Stand-in for the shell's render test thread, replaced when the render test lands. The
// server owns it; it is never started here.

class RenderTest
{
};
