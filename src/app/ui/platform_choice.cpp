#include "app/ui/platform_choice.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "utilities/char_forms.h"

namespace varnel {

namespace {

// What Qt is handed after the plugins asked for, in this order: X11 (which a
// Wayland desktop serves through Xwayland), Wayland, and offscreen, which runs
// the program without a window rather than not at all.
constexpr const char* kFallbacks[] = {"xcb", "wayland", "offscreen"};

// The plugin an entry "name[:arguments]" names, as Qt compares it.
std::string PluginOf(std::string_view entry) { return ToLowerAscii(entry.substr(0, entry.find(':'))); }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The folders Qt looks for platform plugins in, first the ones the environment adds.
QStringList PlatformPluginFolders() {
    QStringList folders;
    if (const QString path = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !path.isEmpty()) folders << path;
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        folders << path + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

}  // namespace

std::optional<PlatformChoice> ChooseQtPlatform(std::string_view requested, std::string_view sessionType,
                                               const std::vector<std::string>& installed) {
    std::vector<std::string> installedKeys;
    for (const std::string& key : installed) installedKeys.push_back(ToLowerAscii(key));
    if (installedKeys.empty()) return std::nullopt;

    // Unset, Qt takes the Wayland plugin in a Wayland session (X11 on GNOME's, where
    // Wayland then only matters when it is missing too) and X11 elsewhere.
    const std::string asked = !requested.empty()         ? std::string(requested)
                              : sessionType == "wayland" ? std::string("wayland")
                                                         : std::string("xcb");
    std::vector<std::string> kept;
    std::vector<std::string> missing;
    std::vector<std::string> tried;  // the plugins of `kept`
    for (std::size_t start = 0; start <= asked.size();) {
        std::size_t end = asked.find(';', start);
        if (end == std::string::npos) end = asked.size();
        const std::string entry = asked.substr(start, end - start);
        start = end + 1;
        const std::string plugin = PluginOf(entry);
        if (plugin.empty()) continue;
        if (Contains(installedKeys, plugin)) {
            kept.push_back(entry);
            tried.push_back(plugin);
        } else if (!Contains(missing, plugin)) {
            missing.push_back(plugin);
        }
    }
    if (missing.empty()) return std::nullopt;

    for (const char* fallback : kFallbacks) {
        if (Contains(installedKeys, fallback) && !Contains(tried, fallback)) {
            kept.emplace_back(fallback);
            tried.emplace_back(fallback);
        }
    }
    // Nothing Qt can fall back to: it is left to say what it misses.
    if (kept.empty()) return std::nullopt;
    PlatformChoice choice;
    choice.platforms = Joined(kept, ";");
    choice.reason = "Qt 平台插件 " + Joined(missing, "、") + " 未安装，依次改用 " + Joined(tried, "、");
    return choice;
}

std::vector<std::string> InstalledQtPlatforms() {
    std::vector<std::string> keys;
    for (const QString& folder : PlatformPluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            for (const auto& key :
                 meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray()) {
                const std::string name = ToLowerAscii(key.toString().toStdString());
                if (!name.empty() && !Contains(keys, name)) keys.push_back(name);
            }
        }
    }
    return keys;
}

void ChooseQtPlatformForStart() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const auto choice = ChooseQtPlatform(requested != nullptr ? requested : "", session != nullptr ? session : "",
                                         InstalledQtPlatforms());
    if (!choice) return;
    std::fprintf(stderr, "varnel: %s\n", choice->reason.c_str());
    ::setenv("QT_QPA_PLATFORM", choice->platforms.c_str(), 1);
}

}  // namespace varnel
