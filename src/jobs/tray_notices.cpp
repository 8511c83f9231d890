/*
 * Works out how long a tray notice stays and how much of it is shown, both measured in GBK width.
 * TrayNoticeController picks an outlet, shows the cut title and text there, and starts the timer
 * whose expiry hides the notice. A later Show replaces the shown notice and restarts the
 * countdown; Hide stops the timer before hiding.
 */
#include "jobs/tray_notices.h"

#include "jobs/user_notifier.h"
#include "utilities/utf8_text.h"

namespace varnel {

int TrayNoticeDisplayMs(std::string_view text) { return static_cast<int>(GbkWidth(text) * 170); }

std::string CutToGbkWidth(std::string_view text, std::size_t maxWidth) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        // A byte sequence that does not decode counts as one unit of width.
        const std::size_t w = step.valid ? GbkWidth(step.codePoint) : 1;
        // Stops before the character that would overflow, so the cut never splits a character.
        // With a limit of 63 and a character of width 2 starting at width 62, the text ends at 62.
        if (width + w > maxWidth) break;
        width += w;
        pos += step.length;
    }
    return std::string(text.substr(0, pos));
}

TrayNoticeController::TrayNoticeController(std::vector<NoticeOutlet*> outlets, NoticeTimer& timer)
    : m_outlets(std::move(outlets)), m_timer(timer) {}

void TrayNoticeController::Show(std::string_view text, std::string_view title) {
    if (text.empty() || m_outlets.empty()) {
        Hide();
        return;
    }
    // The last outlet is the fallback when none reports itself available.
    NoticeOutlet* outlet = m_outlets.back();
    for (NoticeOutlet* candidate : m_outlets) {
        if (candidate->Available()) {
            outlet = candidate;
            break;
        }
    }
    // The previous notice is hidden only when the new one goes to another outlet; on the same
    // outlet it is simply shown over.
    if (m_current != nullptr && m_current != outlet) m_current->Hide();
    // The duration comes from the full text, before it is cut to the display width.
    const int displayMs = TrayNoticeDisplayMs(text);
    outlet->Show(CutToGbkWidth(title.empty() ? kDefaultNoticeTitle : title, kNoticeTitleWidth),
                 CutToGbkWidth(text, kNoticeTextWidth), displayMs);
    m_current = outlet;
    m_timer.Start(displayMs, [this] { Hide(); });
}

void TrayNoticeController::Hide() {
    m_timer.Stop();
    if (m_current != nullptr) m_current->Hide();
    m_current = nullptr;
}

}  // namespace varnel
