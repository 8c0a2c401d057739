#pragma once

/** Gives the built-in audio effects their editors. The program calls it once the toolkit is up.
    Message thread. */
void RegisterEffectEditors();
