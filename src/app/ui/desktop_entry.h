// The name of the launcher the program installs in the user's applications folder
// (the send-to entry's Varnel更名.desktop), without ".desktop": the desktop-file
// name Qt gives the desktop, by which a Wayland desktop shows the program's windows
// under the launcher's name and icon and desktop notifications name their sender.
#pragma once

namespace varnel {

inline constexpr const char* kDesktopEntryName = "Varnel更名";

}  // namespace varnel
