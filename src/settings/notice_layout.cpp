/*
 * Geometry and timing for a notice popup that slides into the bottom-right corner of a work area.
 * It cleans the parameters, sets an auto-close time from the text's width, and measures the text
 * and the link strip. NoticeSlideStart places the window just outside the area, NoticeSlideIn is
 * called step by step until it snaps to NoticeRestingPlace, and NoticeSlideOut moves it back out
 * until it has passed the edge.
 */
#include "settings/notice_layout.h"

#include <algorithm>

#include "utilities/utf8_text.h"

namespace varnel {

namespace {

// Spaces at both ends, the ordinary and the ideographic one.
std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kIdeographicSpace = "\u3000";
    // Repeats until a pass removes nothing, so mixed runs such as a space, an ideographic space
    // and another space are trimmed fully.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
            trimmed = true;
        }
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
            trimmed = true;
        }
        if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
            trimmed = true;
        }
        if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
            trimmed = true;
        }
    }
    return text;
}

constexpr int kLinkMargin = 10;

}  // namespace

void NormaliseNoticeParams(NoticePopupParams& params) {
    // -1 is kept as no auto close; any other negative becomes 0, which means a time taken from the
    // text.
    if (params.autoCloseMs < -1) params.autoCloseMs = 0;
    if (params.slideInStep < 1) params.slideInStep = 10;
    if (params.slideOutStep < 1) params.slideOutStep = 20;
    // Modes run from 0 to 3; anything else becomes 2, which alternates the axis.
    if (params.slideMode < 0 || params.slideMode > 3) params.slideMode = 2;
}

std::optional<int> NoticeAutoCloseInterval(int autoCloseMs, std::string_view shownText) {
    if (autoCloseMs == -1) return std::nullopt;
    if (autoCloseMs > 0) return autoCloseMs;
    // 200 ms per GBK width unit of the trimmed text, so "ab" (width 2) closes after 400 ms. Blank
    // text gives 0 and so no timer.
    const auto computed = static_cast<long long>(GbkWidth(TrimBlanks(shownText))) * 200;
    if (computed == 0) return std::nullopt;
    // Long text is capped at the largest int rather than overflowing.
    return static_cast<int>(std::min<long long>(computed, 0x7FFFFFFF));
}

TextBlockSize MeasureNoticeText(std::string_view message, std::string_view title, int maxWidth, TextMetrics metrics) {
    TextBlockSize size = MeasureTextBlock(message, maxWidth, true, metrics);
    // The title's width plus 30 pixels is the least the block can be.
    const int titleWidth = static_cast<int>(GbkWidth(title)) * metrics.unitWidth + 30;
    size.width = std::max(size.width, titleWidth);
    return size;
}

NoticeLinkPlacement LayOutNoticeLinks(const std::vector<int>& linkWidths, int linkHeight, int textWidth) {
    NoticeLinkPlacement placement;
    placement.textWidth = textWidth;
    int x = kLinkMargin;
    int y = kLinkMargin;
    for (int width : linkWidths) {
        // A link that would overrun the width starts a new row, unless it is first in its row; a
        // lone overwide link widens textWidth instead. Example: width 100, links 50 and 50. The
        // first spans 10–60, then the second at x 70 needs 130, so it wraps to x 10, y 10+h+10.
        if (x > kLinkMargin && x + width + kLinkMargin > placement.textWidth) {
            x = kLinkMargin;
            y += linkHeight + kLinkMargin;
        }
        placement.textWidth = std::max(placement.textWidth, x + width + kLinkMargin);
        placement.labels.push_back(WindowRect{x, y, width, linkHeight});
        x += width + kLinkMargin;
    }
    // The strip covers the last row plus a margin; with no links there is no strip.
    placement.stripHeight = linkWidths.empty() ? 0 : y + linkHeight + kLinkMargin;
    return placement;
}

bool NextNoticeSlideAxis(bool horizontal, int slideMode, bool coin) {
    // Mode 2 flips the axis, mode 3 takes the caller's coin, and modes 0 and 1 keep the current
    // axis.
    if (slideMode == 2) return !horizontal;
    if (slideMode == 3) return coin;
    return horizontal;
}

WindowRect NoticeSlideStart(WindowRect area, int width, int height, bool horizontal) {
    // Horizontal starts just right of the area, bottom aligned; vertical starts just below it,
    // right aligned.
    if (horizontal) return {area.x + area.width, area.y + area.height - height, width, height};
    return {area.x + area.width - width, area.y + area.height, width, height};
}

WindowRect NoticeRestingPlace(WindowRect area, int width, int height) {
    return {area.x + area.width - width, area.y + area.height - height, width, height};
}

NoticeSlideStep NoticeSlideIn(WindowRect area, WindowRect place, int step, bool horizontal) {
    if (horizontal) {
        place.x -= step;
    } else {
        place.y -= step;
    }
    const bool inside =
        horizontal ? place.x + place.width <= area.x + area.width : place.y + place.height <= area.y + area.height;
    // Once the far edge is inside the area the place snaps to the resting place, so a step that
    // overshoots never leaves the popup off its corner.
    if (inside) return {NoticeRestingPlace(area, place.width, place.height), true};
    return {place, false};
}

NoticeSlideStep NoticeSlideOut(WindowRect area, WindowRect place, int step, bool horizontal) {
    if (horizontal) {
        place.x += step;
    } else {
        place.y += step;
    }
    // The popup is gone once its near edge reaches the area's far edge.
    const bool gone = horizontal ? place.x >= area.x + area.width : place.y >= area.y + area.height;
    return {place, gone};
}

}  // namespace varnel
