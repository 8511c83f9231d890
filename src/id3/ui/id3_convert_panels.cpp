/*
 * Builds two panels for ID3 tag tasks: one chooses which tag versions to convert and the codec
 * options, the other one of four ways of copying between v1 and v2. Each panel binds its controls
 * to a parameter struct through Bindings, so CurrentParameters and CurrentMode read the controls
 * back. MakeParams gives the run these parameters, or none when the conversion panel has no
 * version ticked.
 */
#include "id3/ui/id3_convert_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "jobs/user_notifier.h"
#include "naming/ui/panel_controls.h"
#include "utilities/ui/tooltips.h"

namespace varnel {

namespace {

// Every codec choice: tag texts may also be Base64, quoted-printable or URL escapes.
constexpr int kTagCodecChoices = 12;

// name: the radio's object name; caption: its text; tip: its tooltip.
struct CopyModeDesign {
    const char* name;
    const char* caption;
    const char* tip;
};

// Entry i becomes radio i, whose index is read as a TagCopyMode value, so this order must follow
// that enum.
constexpr CopyModeDesign kCopyModes[] = {
    {"单选框v2到v1", "v2复制到v1", "将 v2 的标签信息复制到 v1 的对应项目"},
    {"单选框v1到v2", "v1复制到v2", "将 v1 的标签信息复制到 v2 的对应项目"},
    {"单选框v1v2换", "v1和v2交换", "将 v1 和 v2 的标签信息对调。"},
    {"单选框v1v2补", "v1和v2互补", "将 v1 和 v2 的标签信息互补。"},
};

}  // namespace

Id3ConvertPanel::Id3ConvertPanel(QWidget* parent) : TypedTaskPanel(parent) {
    setObjectName("Id3ConvertPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    auto* versions = new QHBoxLayout;
    versions->addWidget(new QLabel(Utf8("欲转换版本："), this));
    m_v1 = Named(new QCheckBox(Utf8("Id3v1"), this), "选择框v1");
    // Only v1 starts ticked, so a fresh panel converts v1 alone.
    m_v1->setChecked(true);
    m_v2 = Named(new QCheckBox(Utf8("Id3v2"), this), "选择框v2");
    versions->addWidget(m_v1);
    versions->addWidget(m_v2);
    versions->addStretch(1);
    layout->addLayout(versions);
    m_boxes = MakeConvertCombos(this, layout, kTagCodecChoices);
    layout->addStretch(1);
    Bindings().Check(m_v1, "v1", &TagConvertParams::convertV1).Check(m_v2, "v2", &TagConvertParams::convertV2);
    m_boxes.Bind(Bindings(), [](TagConvertParams& params) -> ConvertOptions& { return params.options; });
    RegisterTooltip(m_v1, "转换 Id3 v1 版本");
    RegisterTooltip(m_v2, "转换 Id3 v2 版本");
}

TagConvertParams Id3ConvertPanel::CurrentParameters() const { return Bindings().Gather(); }

std::optional<TagConvertParams> Id3ConvertPanel::MakeParams(RunMode mode) {
    if (!m_v1->isChecked() && !m_v2->isChecked()) {
        // The run gets no parameters; the notice is held back during an automatic preview.
        if (mode != RunMode::AutoPreview) ShowTrayNotice(kNoVersionToConvertText);
        return std::nullopt;
    }
    return CurrentParameters();
}

Id3CopyPanel::Id3CopyPanel(QWidget* parent) : TypedTaskPanel(parent) {
    setObjectName("Id3CopyPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    // The loop is bounded by m_modes but indexes kCopyModes, so both must hold the same count.
    for (std::size_t i = 0; i < m_modes.size(); ++i) {
        const CopyModeDesign& design = kCopyModes[i];
        m_modes[i] = Named(new QRadioButton(Utf8(design.caption), this), design.name);
        RegisterTooltip(m_modes[i], design.tip);
        layout->addWidget(m_modes[i]);
    }
    m_modes[0]->setChecked(true);
    layout->addStretch(1);
    // The radios are numbered from 0 as the TagCopyMode values; none chosen reads as
    // the last.
    Bindings().RadioGroup(
        {m_modes.begin(), m_modes.end()}, "复制类型",
        [](TagCopyMode& mode, int chosen) {
            // Chosen index 2 gives TagCopyMode value 2, while -1 (no radio chosen) gives
            // Complement.
            mode = chosen >= 0 && chosen < static_cast<int>(TagCopyMode::Complement) ? static_cast<TagCopyMode>(chosen)
                                                                                     : TagCopyMode::Complement;
        },
        0);
}

TagCopyMode Id3CopyPanel::CurrentMode() const { return Bindings().Gather(); }

// Every radio maps to a valid mode, so this panel gives parameters in every run mode.
std::optional<TagCopyMode> Id3CopyPanel::MakeParams(RunMode) { return CurrentMode(); }

}  // namespace varnel
