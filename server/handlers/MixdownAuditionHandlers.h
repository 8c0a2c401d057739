#pragma once

class Server;

/** Offline renders and auditioning: DF_MIXDOWN, DF_RENDER_TEST, DF_BATCH_VERIFIED_MIXDOWN and
    DF_UPLOAD on DT_SONG; DF_AUDITION of a sound in a chain, an audio file in the browser or on
    an audio track, and a drum sample; DF_IMPORT_SFZ into the selected processor. */
void RegisterMixdownAuditionHandlers (Server& server);
