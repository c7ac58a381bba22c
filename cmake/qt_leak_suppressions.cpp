// Linked into every program of an address-sanitizer (or fuzz) build. Qt keeps some of
// its own objects until the process ends (the offscreen platform's screens,
// the data of threads it starts for image conversion) and frees them after
// the leak checker has looked, or never; the checker is told to look past
// allocations made inside Qt, and nothing else.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:/qt5/plugins/\n";
}
