#pragma once

/** Gives the built-in processor factory the effects' classes and the drum pads their chains (the
    model's signal chains): what any slot or pad may need. A type that has a class already keeps
    it (a test's own, say). The instruments come with RegisterInstrumentPlugins, which start-up
    calls. The first call does it; later calls change nothing. Any thread: a slot calls it when
    it is made, and the server when it is made, before kits or songs load. */
void RegisterModelClasses();
