// A module that leaks one block when it is loaded (the sanitizer build's leak check loads it).
#include <cstdio>
#include <cstdlib>

namespace {

struct TLeakAtLoad {
    TLeakAtLoad() { std::printf("module block %p\n", std::malloc(64)); }
} g_LeakAtLoad;

} // namespace
