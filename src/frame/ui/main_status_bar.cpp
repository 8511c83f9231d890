/*
 * Shows the main window's status bar as a row of sunken, single-line labels. Each part except the
 * last is as wide as its stored full text needs, and the last takes whatever width is left. A
 * progress bar can be docked over one part, and it follows that part whenever the parts are placed
 * again. A left-button release anywhere on the bar is reported as a signal.
 */
#include "frame/ui/main_status_bar.h"

#include <QMouseEvent>

#include <algorithm>

#include "frame/main_layout.h"

namespace varnel {

namespace {

// Space in pixels around the bar's edges and between neighbouring parts.
constexpr int kGap = 2;

}  // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QString::fromUtf8("状态条"));
    for (int part = 0; part < kPartCount; ++part) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf8("状态条部分%1").arg(part));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Clicks on a part are the bar's.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_parts[static_cast<std::size_t>(part)] = label;
    }
    ResizeStatusParts();
}

// The width comes from the frame; the height is one line of the bar's font plus 10 pixels of room
// for the frames and gaps.
QSize MainStatusBar::sizeHint() const { return {QFrame::sizeHint().width(), fontMetrics().height() + 10}; }

// An index outside the range of parts is ignored.
void MainStatusBar::SetPartText(int part, const QString& text) {
    if (part < 0 || part >= kPartCount) return;
    // One line: a message's line breaks would hide the rest of it.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_parts[static_cast<std::size_t>(part)]->setText(shown);
    // Only the last part gets a tooltip, with the unflattened text. The earlier parts are sized to
    // fit their text, so they need none.
    m_parts[static_cast<std::size_t>(part)]->setToolTip(part == kPartCount - 1 ? text : QString());
    // The original text, line breaks and all, is kept on the label. PartText and the width
    // calculation read it from here, not from the flattened caption.
    m_parts[static_cast<std::size_t>(part)]->setProperty("fullText", text);
}

QString MainStatusBar::PartText(int part) const {
    if (part < 0 || part >= kPartCount) return {};
    return m_parts[static_cast<std::size_t>(part)]->property("fullText").toString();
}

// The last part is left out here because its width is whatever PlaceParts finds left over.
void MainStatusBar::ResizeStatusParts() {
    for (int part = 0; part < kPartCount - 1; ++part) {
        m_widths[static_cast<std::size_t>(part)] = StatusPartWidth(PartText(part).toStdString());
    }
    PlaceParts();
}

QRect MainStatusBar::PartRect(int part) const {
    if (part < 0 || part >= kPartCount) return {};
    return m_parts[static_cast<std::size_t>(part)]->geometry();
}

// Passing nullptr clears the docked bar, so PlaceParts stops moving it. An out-of-range part is
// clamped, so 99 means the last part.
void MainStatusBar::DockProgressBar(QWidget* bar, int part) {
    m_docked = bar;
    m_dockedPart = std::clamp(part, 0, kPartCount - 1);
    if (bar == nullptr) return;
    if (bar->parentWidget() != this) {
        // A new parent hides it; a bar shown for a run stays shown.
        const bool shown = !bar->isHidden();
        bar->setParent(this);
        bar->setVisible(shown);
    }
    bar->setGeometry(PartRect(m_dockedPart));
    // Raising the bar keeps it drawn over the label it covers.
    bar->raise();
}

// Parts are laid out left to right with gaps between them. For example, with earlier widths of 40
// and 60, part 0 sits at x=2, part 1 at x=44 and the next part at x=106. The height is never
// negative on a bar shorter than its gaps.
void MainStatusBar::PlaceParts() {
    int left = kGap;
    const int top = kGap;
    const int height = std::max(0, this->height() - 2 * kGap);
    for (int part = 0; part < kPartCount; ++part) {
        const bool last = part == kPartCount - 1;
        const int width = last ? std::max(0, this->width() - left - kGap) : m_widths[static_cast<std::size_t>(part)];
        m_parts[static_cast<std::size_t>(part)]->setGeometry(left, top, width, height);
        left += width + kGap;
    }
    // The docked bar follows its part's new rectangle.
    if (m_docked) m_docked->setGeometry(PartRect(m_dockedPart));
}

void MainStatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    PlaceParts();
}

void MainStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit leftButtonReleased();
    QFrame::mouseReleaseEvent(event);
}

}  // namespace varnel
