/*
 * Builds the download panel: a counter mode that expands a URL template over start, end and step;
 * a fixed mode with a list of addresses; an optional delay whose arrow buttons step by a second;
 * and a save folder that defaults to 批量下载 on the desktop. The controls are bound under INI keys
 * into DownloadParams, and the delay fields ask for no preview. UpdateDownloadControls enables
 * what the chosen mode and boxes allow. MakeParams checks an execute for problems and asks before
 * a large address count. ShowDownloadListing puts a listing into the file list.
 */
#include "filetasks/ui/download_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "filelist/ui/file_list_panel.h"
#include "jobs/user_notifier.h"
#include "naming/name_parts.h"
#include "naming/ui/panel_controls.h"
#include "platform/xdg_paths.h"
#include "platform/xdg_user_dirs.h"
#include "utilities/path_routines.h"
#include "utilities/ui/folder_picker.h"
#include "utilities/ui/tooltips.h"

namespace varnel {

namespace {

constexpr const char* kDefaultTemplate = "http://www.example.com/images/*.jpg";
constexpr const char* kSaveFolderName = "批量下载";

}  // namespace

// Uses the DESKTOP folder from the user-dirs settings when one is set, else Desktop in the home
// folder, and then adds 批量下载; e.g. with home /home/a and no setting, this gives
// /home/a/Desktop/批量下载.
std::string DownloadPanel::DefaultSaveFolder() {
    const std::string desktop = ReadUserDir("DESKTOP").value_or(HomeFolder() + "/Desktop");
    return WithTrailingSlash(desktop) + kSaveFolderName;
}

DownloadPanel::DownloadPanel(QWidget* parent, AskTextFunction askText, PickFolderFunction pickFolder)
    : TypedTaskPanel(parent), m_askText(std::move(askText)), m_pickFolder(std::move(pickFolder)) {
    setObjectName("DownloadPanel");
    // An empty picker function falls back to PickFolder, started at the folder box's text by the
    // button below.
    if (!m_pickFolder) {
        m_pickFolder = [](const std::string& prompt, const std::string& start) {
            return PickFolder(prompt, false, start, true, true);
        };
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 8);
    m_counterMode = Named(new QRadioButton(Utf8("递进地址"), this), "单选框递进地址");
    m_fixedMode = Named(new QRadioButton(Utf8("固定地址"), this), "单选框固定地址");
    m_counterMode->setChecked(true);
    m_template = Named(new QLineEdit(Utf8(kDefaultTemplate), this), "编辑框递进地址");
    m_start = Named(new QLineEdit(Utf8("1"), this), "编辑框开始值");
    m_end = Named(new QLineEdit(Utf8("50"), this), "编辑框结束值");
    m_step = Named(new QLineEdit(Utf8("1"), this), "编辑框增量值");
    m_zeroPad = Named(new QCheckBox(Utf8("零补齐"), this), "选择框零补齐");
    m_zeroPad->setChecked(true);
    m_letters = Named(new QCheckBox(Utf8("以英文字母递进"), this), "选择框字母递进");
    // The hint is only shown: an address list starts empty, so it is never fetched.
    m_fixed = Named(new QPlainTextEdit(this), "编辑框固定地址");
    m_fixed->setPlaceholderText(Utf8("每行一个网络地址"));
    m_fixed->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editFixed = Named(new QPushButton(Utf8("编辑..."), this), "按钮编辑固定地址");
    m_delay = Named(new QCheckBox(Utf8("延迟策略"), this), "选择框延迟策略");
    m_delayMs = Named(new QLineEdit(this), "编辑框延迟毫秒");
    m_delayUp = Named(new QToolButton(this), "调节器延迟毫秒增");
    m_delayUp->setArrowType(Qt::UpArrow);
    m_delayDown = Named(new QToolButton(this), "调节器延迟毫秒减");
    m_delayDown->setArrowType(Qt::DownArrow);
    // One label (开始和结束) stands before both boxes; the arrows show no text.
    m_start->setAccessibleName(Utf8("开始值"));
    m_end->setAccessibleName(Utf8("结束值"));
    m_delayUp->setAccessibleName(Utf8("增加延迟"));
    m_delayDown->setAccessibleName(Utf8("减少延迟"));
    // The box starts at the default save folder; a loaded value replaces it.
    m_folder = Named(new QLineEdit(Utf8(DefaultSaveFolder()), this), "编辑框保存文件夹");
    m_pickFolderButton = Named(new QPushButton(Utf8("选择..."), this), "按钮选择文件夹");

    grid->addWidget(m_counterMode, 0, 0);
    grid->addWidget(m_template, 0, 1, 1, 5);
    grid->addWidget(new QLabel(Utf8("开始和结束："), this), 1, 0);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(m_end, 1, 2);
    grid->addWidget(new QLabel(Utf8("增量："), this), 1, 3);
    grid->addWidget(m_step, 1, 4);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_zeroPad);
    checks->addWidget(m_letters);
    checks->addStretch(1);
    grid->addLayout(checks, 2, 1, 1, 5);
    grid->addWidget(m_fixedMode, 3, 0);
    grid->addWidget(m_fixed, 3, 1, 2, 4);
    grid->addWidget(m_editFixed, 3, 5);
    grid->addWidget(m_delay, 5, 0);
    auto* delay = new QHBoxLayout;
    delay->addWidget(m_delayMs);
    delay->addWidget(m_delayUp);
    delay->addWidget(m_delayDown);
    delay->addWidget(new QLabel(Utf8("每次\\毫秒"), this));
    delay->addStretch(1);
    grid->addLayout(delay, 5, 1, 1, 5);
    grid->addWidget(new QLabel(Utf8("保存文件夹："), this), 6, 0);
    grid->addWidget(m_folder, 6, 1, 1, 4);
    grid->addWidget(m_pickFolderButton, 6, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);

    // The delay only paces an execute: changing it asks for no preview.
    const auto update = [this] { UpdateDownloadControls(); };
    // counterMode is true for 递进地址 and false for 固定地址.
    Bindings()
        .RadioPair(m_counterMode, m_fixedMode, "是否递进（否则固定）", &DownloadParams::counterMode)
        .AlsoOnChange(update)
        .Text(m_template, "递进地址", &DownloadParams::urlTemplate)
        .Text(m_start, "开始值", IntegerField(&DownloadParams::startValue, INT32_MIN, INT32_MAX))
        .Text(m_end, "结束值", IntegerField(&DownloadParams::endValue, INT32_MIN, INT32_MAX))
        .Text(m_step, "增量值", IntegerField(&DownloadParams::step, INT32_MIN, INT32_MAX))
        .Check(m_zeroPad, "零补齐", &DownloadParams::zeroPad)
        .Check(m_letters, "字母递进", &DownloadParams::useLetters)
        .AlsoOnChange(update)
        .MultiLine(m_fixed, "固定地址", &DownloadParams::fixedAddresses)
        .Check(m_delay, "是否延迟", &DownloadParams::delay)
        .NoPreview()
        .AlsoOnChange(update)
        .Text(m_delayMs, "延迟毫秒", IntegerField(&DownloadParams::delayMs, INT32_MIN, INT32_MAX))
        .NoPreview()
        .Text(m_folder, "保存文件夹",
              [](DownloadParams& p, const std::string& folder) {
                  // An empty folder is kept empty; any other ends in a slash, e.g. "/tmp/dl"
                  // becomes "/tmp/dl/".
                  p.folder = folder.empty() ? folder : WithTrailingSlash(folder);
              })
        .AfterLoad(update);
    // The arrows move the delay by one second in either direction through StepDelay.
    connect(m_delayUp, &QToolButton::clicked, this, [this] { StepDelay(1); });
    connect(m_delayDown, &QToolButton::clicked, this, [this] { StepDelay(-1); });
    connect(m_editFixed, &QPushButton::clicked, this, [this] {
        EditTextInDialog(m_askText, this, "请输入网络地址，每行一个：", m_fixed->toPlainText().toStdString(),
                         [this](const std::string& text) { m_fixed->setPlainText(Utf8(text)); });
    });
    connect(m_pickFolderButton, &QPushButton::clicked, this, [this] {
        const std::string folder =
            m_pickFolder("选择一个保存目录，网络文档将保存到该目录", m_folder->text().toStdString());
        if (!folder.empty()) m_folder->setText(Utf8(folder));
    });

    UpdateDownloadControls();
    RegisterDownloadTips();
}

void DownloadPanel::UpdateDownloadControls() {
    // Zero padding is enabled only in counter mode with letters unticked, because padding applies
    // to numbers. The delay controls follow the delay box in either mode.
    const bool counter = m_counterMode->isChecked();
    m_fixed->setEnabled(!counter);
    m_editFixed->setEnabled(!counter);
    for (QLineEdit* box : {m_template, m_start, m_end, m_step}) box->setEnabled(counter);
    m_letters->setEnabled(counter);
    m_zeroPad->setEnabled(counter && !m_letters->isChecked());
    const bool delay = m_delay->isChecked();
    m_delayMs->setEnabled(delay);
    m_delayUp->setEnabled(delay);
    m_delayDown->setEnabled(delay);
}

void DownloadPanel::StepDelay(int direction) {
    // The box is read as an integer held to the int32 range, then moved by 1000 ms, e.g. 2500
    // becomes 3500 or 1500. The sum is taken in 64 bits, so it does not wrap in the box.
    const std::int64_t now = BoxInteger(m_delayMs->text().toStdString(), INT32_MIN, INT32_MAX);
    m_delayMs->setText(QString::number(now + 1000 * direction));
    // Focus returns to the box with the cursor at its end; end(false) moves the cursor without
    // selecting.
    m_delayMs->setFocus();
    m_delayMs->end(false);
}

void DownloadPanel::RegisterDownloadTips() {
    RegisterTooltip(m_template, "网址模板，必须在数字递变之处插入递进动态符【*】");
    RegisterTooltip(m_letters, "是否以英文字母递进，默认是数字");
    RegisterTooltip(m_step, "指定增量值，即递进的每次推进值，通常设为 1");
    RegisterTooltip(m_zeroPad,
                    "是否以结束值的最高位数为准补齐零。如结束值是 30，那么最高位数便是 2 位，当补齐零时，"
                    "对于不足位的数值如 8 补齐为 08");
    RegisterTooltip(m_start, "递进的起始值");
    RegisterTooltip(m_end, "递进的终止值");
    RegisterTooltip(m_delay,
                    "当目标网站限制短时间的频繁操作而导致部分下载失败时，可以采取延迟策略，"
                    "即每下载一次就延迟等待 N 毫秒。");
    RegisterTooltip(m_delayMs,
                    "延迟多少毫秒。1000 毫秒等于 1 秒。您可以单击调节按钮按秒级即 1000 "
                    "毫秒进行增加或减少调控。");
    RegisterTooltip(m_folder,
                    "下载的网络文档保存到的本地文件夹。可以是一个不存在的文件夹路径（这将自动创建），"
                    "单击【选择...】按钮可以选择一个本地已经存在的文件夹");
}

DownloadParams DownloadPanel::CurrentParameters() const { return Bindings().Gather(); }

std::optional<DownloadParams> DownloadPanel::MakeParams(RunMode mode) {
    DownloadParams params = CurrentParameters();
    // Only an execute is checked for problems; a preview goes ahead and shows what the parameters
    // give. A problem is shown as a tray notice, and the run is refused.
    if (mode == RunMode::Execute) {
        if (const std::string problem = DownloadProblem(params); !problem.empty()) {
            ShowTrayNotice(problem);
            return std::nullopt;
        }
    }
    // DownloadNeedsConsent is told whether this is an auto-preview. When consent is needed, the
    // full address count is shown; yes sets addressCap to that count so the run may reach every
    // address, and no refuses the run.
    if (DownloadNeedsConsent(params, mode == RunMode::AutoPreview)) {
        const std::int64_t count = AddressSeries(params).Count();
        if (ShowMessageBox(DownloadCountQuestion(count), kBoxYesNo | kBoxIconQuestion) != kAnswerYes) {
            return std::nullopt;
        }
        params.addressCap = count;
    }
    return params;
}

// The old rows are cleared first. A listing that is not of addresses goes in as plain paths with
// the status text.
void ShowDownloadListing(FileListPanel& list, DownloadListing listing, std::string status) {
    FileListModel& model = list.Model();
    model.ClearRows();
    if (!listing.addresses) {
        list.LoadPathsIntoList(std::move(listing.items), true, std::move(status));
        return;
    }
    // Each address shows under the name and in the folder it will be saved as.
    RowStore& store = model.Store();
    for (std::size_t i = 0; i < listing.items.size(); ++i) {
        // There may be fewer names than items; a missing name shows as empty, so every address
        // still gets its row.
        const std::string name = i < listing.names.size() ? listing.names[i] : std::string();
        const std::size_t row = store.AppendRow(listing.folder, name, RowFacts{}, 0);
        // The address goes into the row's Preview column, next to the save folder and name it will
        // be saved under.
        store.SetCellText(row, ListColumn::Preview, listing.items[i]);
    }
    // Rows were appended to the store directly, so the model's row count is synced once at the
    // end.
    model.SyncRowCount();
}

}  // namespace varnel
