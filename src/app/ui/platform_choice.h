// The Qt platform plugin the program starts on. Qt ends the process when the
// plugin it is told to use (QT_QPA_PLATFORM, or the Wayland one a Wayland session
// implies) is not installed, as on a Wayland desktop without Qt's Wayland plugin.
// Before the application object exists, the request is checked against the
// plugins installed; when one it names is missing, Qt is handed the installed ones
// it named, then the others it can fall back to (X11, then offscreen), and the
// user is told why on stderr.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct PlatformChoice {
    // The value for QT_QPA_PLATFORM: plugins to try in turn, ';'-separated.
    std::string platforms;
    // Why the request was not kept, for stderr.
    std::string reason;
};

// `requested` is QT_QPA_PLATFORM as set (entries "name[:arguments]" separated by
// ';'; empty when unset, then XDG_SESSION_TYPE `sessionType` implies the plugin);
// `installed` the keys of the installed plugins. Nothing when Qt can start as
// asked, or when no plugin at all is installed (Qt then says so itself).
std::optional<PlatformChoice> ChooseQtPlatform(std::string_view requested, std::string_view sessionType,
                                               const std::vector<std::string>& installed);

// The keys of the platform plugins in the folders Qt loads them from, read from
// each plugin's metadata without loading it.
std::vector<std::string> InstalledQtPlatforms();

// Applies ChooseQtPlatform to this process's environment before the application
// object is made, saying why on stderr when it changes the request.
void ChooseQtPlatformForStart();

}  // namespace varnel
