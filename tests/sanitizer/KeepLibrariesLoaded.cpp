// Linked into every program of the sanitizer build: the system's libraries are never unloaded. A
// library that leaks and is then unloaded (a GL driver, a Qt plug-in) leaves LeakSanitizer a stack
// through an "<unknown module>", which no suppression can name; kept loaded, the leak names its
// library, so that tests/lsan.supp can list the system's libraries. Our own modules are unloaded
// as everywhere else: nothing lists them, so their leaks fail the run, named or not.
// ZRV_KEEP_LOADED_UNDER, a list of folders separated by ':', replaces the system's folders.
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string_view>

namespace {

bool StandsUnder(std::string_view aPath, std::string_view aFolders) {
    while (!aFolders.empty()) {
        const size_t colon = aFolders.find(':');
        const std::string_view folder = aFolders.substr(0, colon);
        if (!folder.empty() && aPath.starts_with(folder))
            return true;
        aFolders = colon == std::string_view::npos ? std::string_view() : aFolders.substr(colon + 1);
    }
    return false;
}

bool KeptLoaded(void* aHandle) {
    link_map* library = nullptr;
    if (dlinfo(aHandle, RTLD_DI_LINKMAP, &library) != 0 || !library || !library->l_name)
        return false;
    const char* folders = std::getenv("ZRV_KEEP_LOADED_UNDER");
    return StandsUnder(library->l_name, folders ? folders : "/usr/:/lib/:/lib64/");
}

} // namespace

extern "C" int dlclose(void* aHandle) {
    if (KeptLoaded(aHandle))
        return 0;
    static const auto unload = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    return unload(aHandle);
}
