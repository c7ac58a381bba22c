// Linked into every program of an address-sanitizer (or fuzz) build. Qt keeps some of
// its own objects until the process ends (the offscreen platform's screens,
// the data of threads it starts for image conversion) and frees them after
// the leak checker has looked, or never; the checker is told to look past
// allocations made inside Qt, and nothing else. The patterns match the libraries
// and plugin folders of Qt 5 and of Qt 6.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt*Core.so\n"
           "leak:libQt*Gui.so\n"
           "leak:libQt*Widgets.so\n"
           "leak:/qt*/plugins/\n";
}
