/*
 * Runners for the convert, clear-characters and pinyin rename tasks. Each one copies its const
 * parameters, sets their scope from the run's name scope, and passes a per-row name maker to the
 * shared row loop in rename_task.h. Only the pinyin runner has typed texts (separator and pattern)
 * expanded for each row.
 */
#include "renames/char_rename_runners.h"

#include "naming/convert_name.h"
#include "renames/rename_task.h"

namespace varnel {

namespace {

ConvertScope ConvertScopeOf(NameScope scope) {
    switch (scope) {
        case NameScope::Whole: return ConvertScope::WholeName;
        case NameScope::Main: return ConvertScope::MainName;
        case NameScope::Extension: return ConvertScope::Extension;
    }
    // Reached only for a NameScope value outside the three cases, which then falls back to the
    // whole name.
    return ConvertScope::WholeName;
}

}  // namespace

void RunConvertTask(RunContext& run, RunRows& rows, const ConvertOptions& given) {
    ConvertOptions options = given;
    // The scope always comes from the run's settings, overriding whatever scope the caller passed.
    options.scope = ConvertScopeOf(run.Settings().nameScope);
    RunRenameTask(run, rows,
                  [&](std::size_t, const RowPlace& place) { return MakeConvertedName(place.name, options); });
}

void RunClearCharactersTask(RunContext& run, RunRows& rows, const ClearCharsParams& given) {
    ClearCharsParams params = given;
    params.scope = NamePartOf(run.Settings().nameScope);
    // The clearer is built once from the final parameters and is reused for every row.
    const CharClearer clearer(params);
    RunRenameTask(run, rows, [&](std::size_t, const RowPlace& place) { return clearer.MakeName(place.name); });
}

void RunPinyinTask(RunContext& run, RunRows& rows, const PinyinParams& given) {
    PinyinParams params = given;
    params.scope = NamePartOf(run.Settings().nameScope);
    if (!params.useTemplate) params.pattern.clear();  // unused: not expanded
    RunRenameTaskWithTexts(
        run, rows, params,
        [](std::size_t, const RowPlace& place, const PinyinParams& p) { return MakePinyinName(place.name, p); },
        SystemPosix(), &PinyinParams::separator, &PinyinParams::pattern);
}

}  // namespace varnel
