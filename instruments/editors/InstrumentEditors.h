#pragma once

/** Gives the built-in instruments their editors. The program calls it once the toolkit is up.
    Message thread. */
void RegisterInstrumentEditors();
