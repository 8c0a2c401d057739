/*
 * Holds the registered maker in a function-local static, built on first use, and calls it afresh
 * for each opening; a null dialog shows nothing.
 */
#include "ui/MiniGameLauncher.h"

#include "platform/Threading.h"
#include "ui/CommonDialog.h"

namespace
{
MiniGameMaker& maker()
{
    static MiniGameMaker made;
    return made;
}
} // namespace

void SetMiniGameMaker (MiniGameMaker newMaker)
{
    maker() = std::move (newMaker);
}

bool HasMiniGameMaker()
{
    return static_cast<bool> (maker());
}

void OpenMiniGame()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (maker())
        if (auto* dialog = maker()())
            ShowDialog (dialog);
}
