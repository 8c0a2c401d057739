#pragma once

/** Registers the built-in audio effects with the built-in processor factory: types 1 to 9
    (compressor, delay, filter, equalizer, reverb, flanger, chorus, bit crusher, limiter), 19 the
    glitch machine, 20 to 22 (auto-wah, auto-filter, gater) and 24 the drive, each unless its
    type has a class already (one a test registered, say). Any program or test that creates
    effects by type calls it before processors are created; calling it again changes nothing. */
void RegisterEffectPlugins();
