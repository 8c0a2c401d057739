#pragma once

// Stand-in for the home screen's content catalogue, replaced when the home screen lands.

class HomeContentCatalogue
{
public:
    void Reload() noexcept { ++reloads; }
    int reloads = 0;
};
