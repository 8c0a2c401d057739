// Stands in for the crash message program: it writes its arguments, one to a line, into the
// file named by TINDERBOLT_FAKE_CRASH_MESSAGE_OUT, by way of a temporary file, so that a reader
// sees it whole or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    const char* out = std::getenv ("TINDERBOLT_FAKE_CRASH_MESSAGE_OUT");
    if (out == nullptr || *out == 0)
        return 1;
    const std::string path (out);
    const std::string temporary = path + ".partial";

    FILE* file = std::fopen (temporary.c_str(), "w");
    if (file == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf (file, "%s\n", argv[i]);
    std::fclose (file);
    return std::rename (temporary.c_str(), path.c_str()) == 0 ? 0 : 1;
}
