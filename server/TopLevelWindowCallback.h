#pragma once

/** The shell's top-level windows, as the server sees them: closing the program hides them before
    the last files are written. The server links no GUI, so the shell implements this and registers
    it with Server::SetTopLevelWindowCallback; a server without a shell has none. */
class TopLevelWindowCallback
{
public:
    virtual ~TopLevelWindowCallback() = default;

    /** Hides the window that parents the dialogs and the main window, each when it exists.
        Called on the message thread. */
    virtual void HideTopLevelWindows() = 0;
};
