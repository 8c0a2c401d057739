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
