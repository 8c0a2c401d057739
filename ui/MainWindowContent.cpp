/*
 * Keeps one non-owning pointer to the registered content; the height query falls back whenever the
 * content, its parent component or a positive height is lacking.
 */
#include "ui/MainWindowContent.h"

namespace
{
MainWindowContent* currentContent = nullptr;
}

MainWindowContent* GetMainWindowContent() noexcept
{
    return currentContent;
}

void SetMainWindowContent (MainWindowContent* content) noexcept
{
    currentContent = content;
}

int GetMainWindowContentHeight (int fallback) noexcept
{
    auto* area = currentContent != nullptr ? currentContent->GetFloatingWindowParent() : nullptr;
    return area != nullptr && area->getHeight() > 0 ? area->getHeight() : fallback;
}
