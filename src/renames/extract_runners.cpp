/*
 * Runners for the four extract rename tasks. They share RunOnFullPaths, which sets the name part,
 * drops an unused result template, and passes each row's full path to the task's maker. The regex
 * runner first compiles its expression through a process-wide cache, and a row gets its current
 * file name when there is no usable regex.
 */
#include "renames/extract_runners.h"

#include <optional>
#include <string>

#include "renames/rename_task.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// The row loop with the run's name part: make(full path, params) gives the new name,
// the result template expanded for the row.
template <typename Params, typename Make>
void RunOnFullPaths(RunContext& run, RunRows& rows, const Params& given, Make&& make) {
    // This is a copy, because the scope and pattern changes must not reach the caller's
    // parameters.
    Params params = given;
    params.scope = NamePartOf(run.Settings().nameScope);
    // An unused template is not expanded: its expansion could only fail the row.
    if (!params.useTemplate) params.pattern.clear();
    // Only the pattern is a typed text here, so it is the only member expanded for each row.
    RunRenameTaskWithTexts(
        run, rows, params, [&](std::size_t, const RowPlace& place, const Params& p) { return make(place.Path(), p); },
        SystemPosix(), &Params::pattern);
}

}  // namespace

CachedRegex& ExtractRegexCache() {
    // A function-local static, created on the first call and shared by every regex extract run
    // after that.
    static CachedRegex cache;
    return cache;
}

void RunExtractElementTask(RunContext& run, RunRows& rows, const ElementExtractParams& params) {
    RunOnFullPaths(run, rows, params,
                   [](const std::string& path, const ElementExtractParams& p) { return TryMakeElementName(path, p); });
}

void RunExtractPositionTask(RunContext& run, RunRows& rows, const PositionExtractParams& params) {
    RunOnFullPaths(run, rows, params, [](const std::string& path, const PositionExtractParams& p) {
        return TryMakePositionName(path, p);
    });
}

void RunExtractLineTask(RunContext& run, RunRows& rows, const LineExtractParams& params) {
    RunOnFullPaths(run, rows, params,
                   [](const std::string& path, const LineExtractParams& p) { return TryMakeLineName(path, p); });
}

void RunRegexExtractTask(RunContext& run, RunRows& rows, const RegexExtractParams& params) {
    std::optional<RegexObject> regex;
    // An empty expression, or one that fails to compile, leaves regex empty.
    if (!params.expression.empty()) {
        if (auto compiled = ExtractRegexCache().Get(params.expression, RegexExtractFlags(params))) {
            regex = std::move(*compiled);
        }
    }
    // The maker captures regex by reference, so every row uses the one compiled object.
    RunOnFullPaths(run, rows, params,
                   [&](const std::string& path, const RegexExtractParams& p) -> std::expected<std::string, Error> {
                       // With no regex, the new name is the file name taken from the full path, so
                       // the row keeps its current name.
                       if (!regex) return GetFileNameOfPath(path);
                       return MakeRegexExtractName(path, p, *regex);
                   });
}

}  // namespace varnel
