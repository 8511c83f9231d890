// The texts a user typed into a rename panel, expanded for one row at a time. Only
// these texts are templates: a file's own name, and the parts of it a task keeps or
// moves, are taken as they are, so a name holding "#主名" keeps it. Each value is put
// in as a file name would hold it, so it brings no mark into the text (the "?" of a
// result template, the "*" of a custom main name) and, in a regular-expression
// replacement, no group reference. Each text is parsed once per run (MetaTemplate).
// Used on the run's own thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "naming/meta_expansion.h"
#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "runs/run_meta.h"
#include "utilities/error.h"

namespace varnel {

// How a value must be written into the text it expands.
enum class UserTextForm { Name, RegexReplacement };

class UserTextExpander {
public:
    explicit UserTextExpander(const RunContext& run, PosixApi& os = SystemPosix());

    // Whether text has anything to expand while the run's switch is as it is.
    bool Needed(std::string_view text) const;
    // text for the file at `path`, list row `row` (0-based).
    std::expected<std::string, Error> Expand(std::string_view text, const std::string& path, std::size_t row,
                                             UserTextForm form = UserTextForm::Name) const;

    // The parameters for one row: `params` itself when none of the given text
    // members needs expanding, else `scratch`, a copy with them expanded for the
    // file pathOf() names (asked only then).
    template <typename Params, typename PathOf, typename... Members>
    std::expected<const Params*, Error> ForRow(const Params& params, Params& scratch, PathOf&& pathOf, std::size_t row,
                                               Members... members) const {
        return ForNamedRow(params, scratch, {}, pathOf, row, members...);
    }
    // The same for a row whose file name (`name`, no folder part) is known: texts
    // whose values read only the name are expanded without asking for the path.
    template <typename Params, typename PathOf, typename... Members>
    std::expected<const Params*, Error> ForNamedRow(const Params& params, Params& scratch, std::string_view name,
                                                    PathOf&& pathOf, std::size_t row, Members... members) const {
        // Each text is looked at once: the whole row sees one state of the run's switch.
        constexpr std::size_t kTexts = sizeof...(Members);
        const std::array<bool, kTexts> needed{Needed(params.*members)...};
        if (std::ranges::none_of(needed, std::identity{})) return &params;
        // Each text's plan is found once for the row. A text beyond those kept has
        // a plan only until the next such text is planned: then each is found
        // again as it is expanded.
        std::array<MetaTemplate*, kTexts> plans{};
        bool needsFolder = false;
        bool passing = false;
        const auto planOf = [&](const std::string& text, bool need) -> MetaTemplate* {
            if (!need) return nullptr;
            MetaTemplate& plan = PlanFor(text);
            needsFolder = needsFolder || plan.NeedsFolder();
            passing = passing || &plan == m_passing.get();
            return &plan;
        };
        std::size_t i = 0;
        ((plans[i] = planOf(params.*members, needed[i]), ++i), ...);
        if (name.empty() || needsFolder) {
            m_request.path = pathOf();
        } else {
            m_request.path.assign(name);
        }
        scratch = params;
        std::expected<void, Error> result;
        const auto expand = [&](const std::string& text, std::string& into, MetaTemplate* plan) {
            if (result && plan != nullptr) result = ExpandInto(passing ? PlanFor(text) : *plan, into, row);
        };
        i = 0;
        (expand(params.*members, scratch.*members, plans[i++]), ...);
        if (!result) return std::unexpected(result.error());
        return &scratch;
    }

private:
    // The run's plan of text, made at its first use (a text met only once is planned anew).
    MetaTemplate& PlanFor(std::string_view text) const;
    // The text `plan` was made of, expanded into `into` for the path in m_request.
    std::expected<void, Error> ExpandInto(MetaTemplate& plan, std::string& into, std::size_t row) const;
    std::expected<void, Error> ExpandInto(MetaTemplate& plan, std::size_t row, UserTextForm form,
                                          std::string& out) const;

    RunMetaEnvironment m_meta;
    // A run's texts are few and the same for every row: their plans, and the buffers
    // a row's expansion reuses.
    mutable std::vector<std::unique_ptr<MetaTemplate>> m_plans;
    mutable std::unique_ptr<MetaTemplate> m_passing;  // a text beyond those kept
    mutable std::string m_out;
    mutable MetaExpansionRequest m_request;  // its path the row's
    mutable UserTextForm m_form = UserTextForm::Name;
};

}  // namespace varnel
