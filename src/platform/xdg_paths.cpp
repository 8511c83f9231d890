/*
 * Resolves the per-user base folders from the environment, falling back to the home folder, and
 * derives the program's settings and instance-channel folders from them. Every folder comes back
 * without a trailing "/", except a bare "/".
 */
#include "platform/xdg_paths.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "platform/posix_api.h"

namespace varnel {

namespace {

// A relative value is invalid under the freedesktop base directory rules: ignore it.
std::string AbsoluteEnv(const char* name) {
    // An unset, empty or relative variable all come back as "", which every caller treats as
    // absent.
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] == '/') ? std::string(value) : std::string();
}

std::string FolderFromEnv(const char* name, const char* fallbackUnderHome) {
    std::string folder = AbsoluteEnv(name);
    // When no home can be found, HomeFolder() is "", so the fallback becomes a root path such as
    // "/.config".
    if (folder.empty()) folder = HomeFolder() + fallbackUnderHome;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (home.empty()) {
        // The password database is asked only when HOME is unset or relative, and a null pw_dir
        // leaves home "".
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string ConfigHome() { return FolderFromEnv("XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return FolderFromEnv("XDG_DATA_HOME", "/.local/share"); }
std::string CacheHome() { return FolderFromEnv("XDG_CACHE_HOME", "/.cache"); }

std::string SettingsFolder() { return ConfigHome() + "/Varnel"; }

std::string InstanceChannelFolder() {
    std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (runtime.empty()) return {};
    while (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
    // A runtime folder of "/" would give "//Varnel", so it is mapped to "" to give "/Varnel".
    return (runtime == "/" ? "" : runtime) + "/Varnel";
}

std::string ProgramPath() {
    char buffer[4096];
    // readlink writes no terminating null, so the string is built from the returned length; a
    // failure (-1) or 0 gives "".
    const ssize_t length = SystemPosix().Readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace varnel
