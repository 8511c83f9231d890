// The texts a user typed into a rename panel, expanded for one row at a time. Only
// these texts are templates: a file's own name, and the parts of it a task keeps or
// moves, are taken as they are, so a name holding "#主名" keeps it. Each value is put
// in as a file name would hold it, so it brings no mark into the text (the "?" of a
// result template, the "*" of a custom main name) and, in a regular-expression
// replacement, no group reference. Each text is parsed once per run (MetaTemplate).
// Used on the run's own thread only.
//
// UserTexts: the texts of a run's parameters, looked at once for the run, and for
// each row the parameters with them expanded.
#pragma once

#include <cstddef>
#include <expected>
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
    // Whether the run's switch lets meta-variables expand now.
    bool Enabled() const;
    // text for the file at `path`, list row `row` (0-based).
    std::expected<std::string, Error> Expand(std::string_view text, const std::string& path, std::size_t row,
                                             UserTextForm form = UserTextForm::Name) const;

private:
    template <typename Params>
    friend class UserTexts;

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
    mutable std::string m_sanitized;         // a value's buffer while it is cleaned
    mutable MetaExpansionRequest m_request;  // its path the row's
    mutable UserTextForm m_form = UserTextForm::Name;
};

// The text members of a run's parameters the user typed, looked at once for the
// run: which of them hold a "#", and the plan of each. For each row it gives the
// parameters with those texts expanded. `user` and `params` outlive it, and params
// do not change meanwhile.
template <typename Params>
class UserTexts {
public:
    template <typename... Members>
    UserTexts(const UserTextExpander& user, const Params& params, Members... members)
        : m_user(user), m_params(params), m_expanded(params) {
        (Plan(members), ...);
    }

    // The parameters for row `row` (0-based), the file `name` in `folder` (a folder
    // path): `params` itself when no text needs expanding, else a copy with the
    // texts expanded for that file. The copy is overwritten by the next row's.
    std::expected<const Params*, Error> ForRow(std::string_view folder, std::string_view name, std::size_t row) {
        // The switch is looked at once: the whole row sees one state of it.
        if (m_texts.empty() || !m_user.Enabled()) return &m_params;
        // Texts whose values read only the file name are given the name alone; a
        // name that holds a folder part (or none) comes with its folder.
        std::string& path = m_user.m_request.path;
        if (m_needsFolder || name.empty() || name.find('/') != std::string_view::npos) {
            path.assign(folder).append(name);
        } else {
            path.assign(name);
        }
        for (const Text& text : m_texts) {
            // A text that fails leaves the copy as it was; the row fails.
            if (auto expanded = m_user.ExpandInto(*text.plan, m_expanded.*text.member, row); !expanded) {
                return std::unexpected(expanded.error());
            }
        }
        return &m_expanded;
    }

private:
    void Plan(std::string Params::*member) {
        const std::string& text = m_params.*member;
        if (text.find('#') == std::string::npos) return;
        const Text& planned = m_texts.emplace_back(Text{member, std::make_unique<MetaTemplate>(text)});
        m_needsFolder = m_needsFolder || planned.plan->NeedsFolder();
    }

    struct Text {
        std::string Params::*member;
        std::unique_ptr<MetaTemplate> plan;
    };
    const UserTextExpander& m_user;
    const Params& m_params;
    Params m_expanded;
    std::vector<Text> m_texts;  // those holding a "#"
    bool m_needsFolder = false;
};

}  // namespace varnel
