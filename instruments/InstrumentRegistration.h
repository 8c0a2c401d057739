#pragma once

/** Registers the built-in instruments with the built-in processor factory: 0 the drum sampler,
    10 the subtractive synthesiser, 11 to 14 and 25 the sample-bank instrument, 23 the pulse
    synthesiser, each unless its type has a class already. The start-up sequence (and every
    program or test that creates instruments by type) calls it before processors are created. */
void RegisterInstrumentPlugins();
