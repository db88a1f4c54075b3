// A program that leaks on purpose, to show that the sanitizer build still reports our own leaks:
//   zrvleaker own       leaks a string list made by our code;
//   zrvleaker unloaded  loads a module that leaks, then unloads it.
#include "ZRVCommon.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

// Made and forgotten: the pointer is lost when the function returns.
__attribute__((noinline)) void ForgetAStringList() {
    auto* lines = new TStringList;
    lines->Add(QStringLiteral("Leaked=1"));
    std::printf("made %p\n", static_cast<void*>(lines));
}

int LoadAndUnload(const char* aModule) {
    void* module = dlopen(aModule, RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "zrvleaker: %s\n", dlerror());
        return 2;
    }
    dlclose(module);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "own") == 0) {
        ForgetAStringList();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "unloaded") == 0)
        return LoadAndUnload(argv[2]);
    std::fprintf(stderr, "usage: zrvleaker own | unloaded MODULE\n");
    return 2;
}
