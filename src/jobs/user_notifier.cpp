/*
 * Keeps one process-wide notifier pointer and routes message boxes and tray notices to it; with
 * none installed, boxes and notices are printed to standard error and hiding does nothing.
 */
#include "jobs/user_notifier.h"

#include <atomic>
#include <cstdio>

#include "jobs/message_box_style.h"

namespace varnel {

namespace {

// Atomic because installs and reads may come from different threads.
std::atomic<UserNotifier*> gUserNotifier{nullptr};

}  // namespace

void SetUserNotifier(UserNotifier* notifier) { gUserNotifier.store(notifier); }

int ShowMessageBox(std::string_view text, unsigned style, std::string_view title) {
    if (UserNotifier* notifier = gUserNotifier.load()) {
        return notifier->ShowMessageBox(std::string(text), style, std::string(title));
    }
    // Prints "varnel: title text", with the space only when there is a title.
    std::fprintf(stderr, "varnel: %.*s%s%.*s\n", static_cast<int>(title.size()), title.data(), title.empty() ? "" : " ",
                 static_cast<int>(text.size()), text.data());
    return DescribeMessageBoxStyle(style).escapeAnswer;
}

void ShowTrayNotice(std::string_view text, std::string_view title) {
    const std::string_view shownTitle = title.empty() ? kDefaultNoticeTitle : title;
    if (UserNotifier* notifier = gUserNotifier.load()) {
        notifier->ShowTrayNotice(std::string(text), std::string(shownTitle));
        return;
    }
    // Checked after the notifier path: an installed notifier still gets an empty text, and only
    // the standard error fallback skips it.
    if (text.empty()) return;
    std::fprintf(stderr, "varnel: %.*s %.*s\n", static_cast<int>(shownTitle.size()), shownTitle.data(),
                 static_cast<int>(text.size()), text.data());
}

void HideTrayNotice() {
    if (UserNotifier* notifier = gUserNotifier.load()) notifier->HideTrayNotice();
}

}  // namespace varnel
