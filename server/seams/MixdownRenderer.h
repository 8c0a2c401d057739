#pragma once

// Stand-in for the audio engine's mixdown renderer, replaced when rendering lands. The kernel
// only owns it.

class MixdownRenderer
{
};
