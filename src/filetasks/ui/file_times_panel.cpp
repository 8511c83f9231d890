/*
 * Builds one row for each of the created, modified and accessed times, and a last row with a tick
 * and a help button. Each time row has a tick, six unit boxes from year to second, a button that
 * fills the boxes from the clock and one that clears them. The bindings gather the ticks and boxes
 * into FileTimesParams, and a group's units are written only while its tick is on. Ticking the
 * last row's tick reads the current list row's file through the callback given at construction and
 * fills the boxes from it. MakeParams also asks the list, through m_showColumn, to show the time
 * column of each ticked group.
 */
#include "filetasks/ui/file_times_panel.h"

#include <QGridLayout>
#include <QLabel>

#include <ctime>
#include <vector>

#include "naming/ui/panel_controls.h"
#include "platform/file_times.h"
#include "settings/main_settings.h"
#include "utilities/local_time.h"
#include "utilities/ole_date.h"
#include "utilities/ui/tooltips.h"

namespace varnel {

namespace {

// The texts of one time group; key is where the group's tick and boxes are saved.
struct GroupDesign {
    const char* word;     // 创建, 修改, 访问
    const char* key;      // the INI key
    const char* caption;  // of the tick
    const char* tip;      // of the tick
    const char* clockHint;
    const char* clearHint;
};
// Indexed in TimeGroup order: the constructor casts the index to TimeGroup, and MakeParams maps
// index 0, 1, 2 to the Created, Modified and Accessed columns, so these three orders must stay the
// same.
constexpr GroupDesign kGroups[kTimeGroupCount] = {
    {"创建", "创建时间", "置创建时间", "是否重新设置文件的创建时间（文件被第一次在硬盘上出现的时间）",
     "读电脑时间到创建时间", "清空创建时间"},
    {"修改", "修改时间", "置修改时间", "是否重新设置文件的修改时间（文件被最后一次写入数据的时间）",
     "读电脑时间到修改时间", "清空修改时间"},
    {"访问", "访问时间", "置访问时间", "是否重新设置文件的访问时间（文件被最后一次读出数据的时间）",
     "读电脑时间到访问时间", "清空访问时间"},
};
// Index u of a group's units follows this order, as does the parts array in FillTimeBoxes.
constexpr const char* kUnitWords[6] = {"年", "月", "日", "时", "分", "秒"};

constexpr const char* kHelpHint =
    "每个文件都有创建、修改和访问时间。\r\n"
    "他们分别是第一次出现、最后一次写入、最后一次读出。\r\n"
    "勾选的项目将被设置为新时间，不勾选的保留原值。\r\n"
    "项目内的“年月日时分秒”时间单位，留空的保留原值。";

}  // namespace

FileTimesPanel::FileTimesPanel(const TimeFormat* listTimeFormat, std::function<std::string()> currentRowPath,
                               QWidget* parent)
    : TypedTaskPanel(parent), m_listTimeFormat(listTimeFormat), m_currentRowPath(std::move(currentRowPath)) {
    setObjectName("FileTimesPanel");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 8);
    for (std::size_t g = 0; g < kTimeGroupCount; ++g) {
        const GroupDesign& design = kGroups[g];
        Group& group = m_groups[g];
        const int row = static_cast<int>(g);
        group.setTime =
            Named(new QCheckBox(Utf8(design.caption), this), ("选择框置" + std::string(design.word)).c_str());
        grid->addWidget(group.setTime, row, 0);
        for (std::size_t u = 0; u < 6; ++u) {
            const std::string name = std::string("编辑框") + design.word + kUnitWords[u];
            group.units[u] = Named(new QLineEdit(this), name.c_str());
            // The year box (u == 0) is wider, at 48, to fit four digits; the other units take 32.
            group.units[u]->setMaximumWidth(u == 0 ? 48 : 32);
            // The unit's word follows its box: the box is read as its time and unit.
            group.units[u]->setAccessibleName(Utf8(std::string(design.key) + " " + kUnitWords[u]));
            // Box u sits in column 1 + 2u with its word in the next column: the year takes columns
            // 1 and 2 and the second takes 11 and 12, which leaves 13 and 14 for the two buttons.
            grid->addWidget(group.units[u], row, 1 + static_cast<int>(u) * 2);
            grid->addWidget(new QLabel(Utf8(kUnitWords[u]), this), row, 2 + static_cast<int>(u) * 2);
        }
        group.readClock = Named(new QPushButton(Utf8("√"), this), ("超级按钮读" + std::string(design.word)).c_str());
        group.clear = Named(new QPushButton(Utf8("×"), this), ("超级按钮清空" + std::string(design.word)).c_str());
        for (QPushButton* button : {group.readClock, group.clear}) button->setMaximumWidth(28);
        grid->addWidget(group.readClock, row, 13);
        grid->addWidget(group.clear, row, 14);
        RegisterTooltip(group.setTime, design.tip);
        RegisterTooltip(group.readClock, design.clockHint);
        RegisterTooltip(group.clear, design.clearHint);
        const auto which = static_cast<TimeGroup>(g);
        // A group is kept under one key: its tick and its six boxes joined by "|".
        Bindings()
            .Check(group.setTime, "", [g](FileTimesParams& p, bool ticked) { p.groups[g].setTime = ticked; })
            .AlsoOnChange([this] { UpdateTimeControls(); });
        for (std::size_t u = 0; u < 6; ++u) {
            // An unticked group keeps every unit.
            Bindings().Text(group.units[u], "", [g, u](FileTimesParams& p, const std::string& text) {
                // setTime is filled by the tick's binding above, so that binding must stay
                // declared before these.
                if (p.groups[g].setTime) p.groups[g].units[u] = TimeUnitFromText(text);
            });
        }
        std::vector<QWidget*> kept{group.setTime};
        kept.insert(kept.end(), group.units.begin(), group.units.end());
        Bindings().Joined(std::move(kept), design.key);
        // No time is passed, so the boxes take the current clock.
        connect(group.readClock, &QPushButton::clicked, this, [this, which] { FillTimeBoxes(which); });
        connect(group.clear, &QPushButton::clicked, this, [this, which] {
            for (QLineEdit* box : GroupOf(which).units) box->clear();
        });
    }
    m_readFile = Named(new QCheckBox(Utf8("读所选文件的时间信息到组件参数"), this), "选择框读文件");
    m_help = Named(new QPushButton(Utf8("？"), this), "超级按钮帮助");
    m_help->setMaximumWidth(28);
    // The tick spans columns 0 to 12, and the help button sits under the clear buttons in column
    // 14.
    grid->addWidget(m_readFile, 3, 0, 1, 13);
    grid->addWidget(m_help, 3, 14);
    // The empty column 15 and row 4 take the spare room, so the controls stay packed at the top
    // left.
    grid->setColumnStretch(15, 1);
    grid->setRowStretch(4, 1);
    RegisterTooltip(m_help, kHelpHint);
    // Ticking 读文件 fills the boxes, which ask for the preview.
    Bindings()
        .Check(m_readFile, "读文件", nullptr)
        .NoPreview()
        .AlsoOnChange([this] { LoadFileTimesFromList(); })
        .AfterLoad([this] { UpdateTimeControls(); });
    connect(m_help, &QPushButton::clicked, this, [this] { RegisterTooltip(m_help, kHelpHint); });
    // Sets the boxes' enabled state for the ticks as they start.
    UpdateTimeControls();
}

int FileTimesPanel::ReadTimeBox(const QLineEdit* box) { return TimeUnitFromText(box->text().toStdString()); }

// The boxes of a group are enabled only while its tick is on; this runs on each tick change, after
// a load and once at construction.
void FileTimesPanel::UpdateTimeControls() {
    for (Group& group : m_groups) {
        for (QLineEdit* box : group.units) box->setEnabled(group.setTime->isChecked());
    }
}

// With no time the real-time clock is read. Only tv_sec is used, so nanoseconds are dropped; the
// seconds become a local OLE date, then civil parts rounded to the second. If the conversion
// fails, the boxes keep their text.
void FileTimesPanel::FillTimeBoxes(TimeGroup which, std::optional<timespec> time) {
    if (!time) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        time = now;
    }
    const auto ole = UnixTimeToLocalOleDate(time->tv_sec);
    if (!ole) return;
    const CivilTime civil = OleDateToCivil(*ole, CivilRounding::Second);
    const int parts[6] = {civil.year, civil.month, civil.day, civil.hour, civil.minute, civil.second};
    Group& group = GroupOf(which);
    for (std::size_t u = 0; u < 6; ++u) group.units[u]->setText(QString::number(parts[u]));
}

// Does nothing while the tick is off, so unticking it changes no box. An empty path, a file that
// will not open or unreadable stamps also leave every box as it is. A missing creation time keeps
// the created boxes, while the modified and accessed boxes are always filled.
void FileTimesPanel::LoadFileTimesFromList(const std::string& path) {
    if (!m_readFile->isChecked() || path.empty()) return;
    const auto handle = OpenFileForTimes(path);
    if (!handle) return;
    const auto stamps = ReadFileTimestamps(handle->Get());
    if (!stamps) return;
    if (stamps->created) FillTimeBoxes(TimeGroup::Created, stamps->created);
    FillTimeBoxes(TimeGroup::Modified, stamps->modified);
    FillTimeBoxes(TimeGroup::Accessed, stamps->accessed);
}

// Without a row-path callback, nothing is read.
void FileTimesPanel::LoadFileTimesFromList() {
    if (m_currentRowPath) LoadFileTimesFromList(m_currentRowPath());
}

FileTimesParams FileTimesPanel::CurrentParameters() const {
    FileTimesParams params;
    // Without a list time format, the default one is used.
    params.listTimeFormat = m_listTimeFormat != nullptr ? *m_listTimeFormat : DefaultListTimeFormat();
    return Bindings().Gather(std::move(params));
}

// The run mode is ignored. For example, with the created and accessed ticks on, the Created and
// Accessed columns are shown before the parameters are returned.
std::optional<FileTimesParams> FileTimesPanel::MakeParams(RunMode) {
    FileTimesParams params = CurrentParameters();
    // A run shows the time columns it fills.
    static constexpr ListColumn kColumns[kTimeGroupCount] = {ListColumn::Created, ListColumn::Modified,
                                                             ListColumn::Accessed};
    for (std::size_t g = 0; g < kTimeGroupCount; ++g) {
        if (params.groups[g].setTime && m_showColumn) m_showColumn(kColumns[g]);
    }
    return params;
}

}  // namespace varnel
