// Linked into every program of the sanitizer build: libraries are never unloaded. A library that
// leaks and is then unloaded (a GL driver, a plug-in) leaves LeakSanitizer a stack through an
// "<unknown module>", which no suppression can name; kept loaded, the leak names its library, so
// the system's libraries can be listed in tests/lsan.supp while our own leaks still fail the run.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
    return 0;
}
