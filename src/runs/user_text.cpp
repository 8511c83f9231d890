/*
 * Expands the "#" templates in user-typed rename texts one row at a time, keeping parsed plans
 * across rows. Expand and UserTexts::ForRow both put the path into m_request and go through the
 * private ExpandInto. That call sets the 1-based row and the form that the formValue hook reads
 * while it cleans each value.
 */
#include "runs/user_text.h"

#include "runs/rename_step.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// How many texts of a run keep their plans.
constexpr std::size_t kPlansKept = 8;

}  // namespace

UserTextExpander::UserTextExpander(const RunContext& run, PosixApi& os) : m_meta(run, os) {
    // Each value is cleaned as a file name. In a regex replacement its "$" is also doubled, so it
    // cannot read as a group reference. The hook reads m_form, which is why ExpandInto sets m_form
    // before expanding.
    m_request.formValue = [this](std::string& value) {
        SanitizeFileName(value, m_sanitized);
        if (m_form == UserTextForm::RegexReplacement) value = ReplaceOccurrences(value, "$", "$$", 0, true);
    };
}

bool UserTextExpander::Enabled() const {
    const MetaEnvironment& meta = m_meta.Get();
    // A null switch means expansion is always on.
    return meta.symbolsEnabled == nullptr || meta.symbolsEnabled->load(std::memory_order_relaxed);
}

bool UserTextExpander::Needed(std::string_view text) const {
    return Enabled() && text.find('#') != std::string_view::npos;
}

MetaTemplate& UserTextExpander::PlanFor(std::string_view text) const {
    for (const auto& plan : m_plans) {
        if (plan->Text() == text) return *plan;
    }
    // The first eight distinct texts keep their plans. Any other text shares m_passing, which is
    // planned anew whenever the text differs from the last such one.
    if (m_plans.size() < kPlansKept) return *m_plans.emplace_back(std::make_unique<MetaTemplate>(text));
    if (!m_passing || m_passing->Text() != text) m_passing = std::make_unique<MetaTemplate>(text);
    return *m_passing;
}

std::expected<void, Error> UserTextExpander::ExpandInto(MetaTemplate& plan, std::size_t row, UserTextForm form,
                                                        std::string& out) const {
    // Rows arrive 0-based but the expansion sees them 1-based, so row 0 expands as 1.
    m_request.row = static_cast<std::int64_t>(row) + 1;
    m_form = form;
    return plan.ExpandInto(m_meta.Get(), m_request, out);
}

std::expected<std::string, Error> UserTextExpander::Expand(std::string_view text, const std::string& path,
                                                           std::size_t row, UserTextForm form) const {
    // Text without "#", or with the switch off, comes back unchanged and gets no plan.
    if (!Needed(text)) return std::string(text);
    m_request.path = path;
    std::string out;
    if (auto expanded = ExpandInto(PlanFor(text), row, form, out); !expanded) {
        return std::unexpected(expanded.error());
    }
    return out;
}

std::expected<void, Error> UserTextExpander::ExpandInto(MetaTemplate& plan, std::string& into, std::size_t row) const {
    if (auto expanded = ExpandInto(plan, row, UserTextForm::Name, m_out); !expanded) {
        return std::unexpected(expanded.error());
    }
    // The old buffer of `into` takes the next row's expansion.
    into.swap(m_out);
    return {};
}

}  // namespace varnel
