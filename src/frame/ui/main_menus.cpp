/*
 * Builds the main window's menus from one static table. Each row gives the caption of its parent
 * menu, its own caption, a mnemonic letter, the key text and flags. Rows are handled in order, so
 * a submenu's row has to come before any row that names it as its parent. Top-level rows become
 * standalone menus owned by the widget, not attached to a bar here. Captions are also object names
 * and lookup keys for Item and Menu. Mnemonic letters for every caption are registered with
 * MenuMnemonics before any menu is built.
 */
#include "frame/ui/main_menus.h"

#include <QKeySequence>
#include <QWidget>

#include "jobs/ui/power_menu.h"
#include "utilities/ui/menu_mnemonics.h"

namespace varnel {

namespace {

// These are bit flags and combine with |, as in kSubmenu | kSeparatorBefore.
enum Flags : unsigned {
    kPlain = 0,
    kCheck = 1,
    kSeparatorBefore = 2,
    kSubmenu = 4,
    // The key is shown beside the caption but bound elsewhere.
    kKeyShownOnly = 8,
};

struct ItemDesign {
    // Menu captions are the keys of m_menus, so each submenu caption has to be unique.
    const char* menu;  // the caption of the menu holding the item
    const char* caption;
    char letter;  // its mnemonic, one of a kind in its menu
    const char* key;
    unsigned flags;
};

// An empty parent caption marks a top-level menu; the constructor tests its first character.
constexpr const char* kMenuBar = "";

// Only submenu rows may use kMenuBar, because an item row dereferences its parent. Item captions
// key m_itemsByCaption, so a repeated caption would make Item() return just one of them.
constexpr ItemDesign kItems[] = {
    {kMenuBar, "文件", 'F', "", kSubmenu},
    {"文件", "打开", 'O', "Ctrl+O", kPlain},
    {"文件", "打开上级", 'U', "Ctrl+S", kPlain},
    {"文件", "读目录树", 'T', "F5", kSeparatorBefore},
    {"文件", "进入子层", 'I', "F6", kPlain},
    {"文件", "重命名", 'M', "F2", kSeparatorBefore},
    {"文件", "批量任务...", 'B', "Ctrl+P", kCheck},
    {"文件", "移动到...", 'V', "F7", kSeparatorBefore},
    {"文件", "复制到...", 'C', "F8", kPlain},
    {"文件", "删除", 'D', "Delete", kPlain},
    {"文件", "删除(回收站可见)", 'H', "Ctrl+H", kPlain},
    {"文件", "创建快捷方式...", 'K', "Ctrl+K", kPlain},
    {"文件", "新建目录", 'N', "Ctrl+N", kPlain},
    {"文件", "复制文件路径", 'P', "F9", kSeparatorBefore},
    {"文件", "更多复制", 'Y', "", kSubmenu},
    {"更多复制", "完整路径", 'F', "F9", kKeyShownOnly},
    {"更多复制", "文件名称列", 'N', "Ctrl+F1", kSeparatorBefore},
    {"更多复制", "预览专区列", 'P', "Ctrl+F2", kPlain},
    {"更多复制", "文件类型列", 'T', "Ctrl+F3", kPlain},
    {"更多复制", "文件属性列", 'A', "Ctrl+F4", kPlain},
    {"更多复制", "创建时间列", 'C', "Ctrl+F5", kPlain},
    {"更多复制", "修改时间列", 'M', "Ctrl+F6", kPlain},
    {"更多复制", "访问时间列", 'S', "Ctrl+F7", kPlain},
    {"更多复制", "所属目录列", 'D', "Ctrl+F8", kPlain},
    {"更多复制", "全部列", 'L', "Ctrl+F9", kSeparatorBefore},
    {"更多复制", "快捷方式指向(.Lnk)", 'K', "Ctrl+F10", kSeparatorBefore},
    {"更多复制", "网页链接(.Url)", 'U', "Ctrl+F11", kPlain},
    {"更多复制", "网页标题(<title>)", 'W', "Ctrl+F12", kPlain},
    {"更多复制", "高级组合复制...", 'G', "", kSeparatorBefore},
    {"文件", "移除列表", 'X', "F10", kSeparatorBefore},
    {"文件", "清空列表", 'Q', "Ctrl+Q", kPlain},
    {"文件", "选定全部", 'A', "Ctrl+A", kSeparatorBefore},
    {"文件", "去除选定", 'L', "Ctrl+V", kPlain},
    {"文件", "逆向选定", 'E', "Ctrl+E", kPlain},
    {"文件", "过滤选定", 'G', "Ctrl+G", kPlain},
    {"文件", "更多", 'W', "", kSubmenu | kSeparatorBefore},
    {"更多", "修改网页标题", 'T', "F11", kPlain},
    {"更多", "提取歌词", 'L', "F12", kPlain},
    {"更多", "列表发送到...", 'S', "", kSeparatorBefore},

    {kMenuBar, "列定义", 'C', "", kSubmenu},
    {"列定义", "预览专区", 'P', "", kCheck},
    {"列定义", "文件大小", 'S', "", kCheck},
    {"列定义", "文件类型", 'T', "", kCheck},
    {"列定义", "文件属性", 'A', "", kCheck},
    {"列定义", "创建时间", 'C', "", kCheck},
    {"列定义", "修改时间", 'M', "", kCheck},
    {"列定义", "访问时间", 'E', "", kCheck},
    {"列定义", "所属目录", 'D', "", kCheck},
    {"列定义", "列宽", 'W', "", kSubmenu | kSeparatorBefore},
    {"列宽", "自动调节", 'A', "", kCheck},
    {"列宽", "立即调节", 'N', "", kPlain},
    {"列定义", "图标", 'I', "", kSubmenu},
    {"图标", "内置图标", 'B', "", kCheck},
    {"图标", "系统图标", 'S', "", kCheck},
    {"图标", "大图标(32x32)", 'L', "", kCheck | kSeparatorBefore},
    {"图标", "小图标(16x16)", 'M', "", kCheck},
    {"列定义", "时间列格式...", 'F', "", kSeparatorBefore},

    {kMenuBar, "视图", 'V', "", kSubmenu},
    {"视图", "查找...", 'F', "Ctrl+F", kPlain},
    {"视图", "查找下一个", 'N', "F3", kPlain},
    {"视图", "显示工具条", 'T', "", kCheck | kSeparatorBefore},
    {"视图", "显示目录树", 'D', "", kCheck},
    {"视图", "显示状态条", 'S', "", kCheck},
    {"视图", "保持前端", 'K', "", kCheck | kSeparatorBefore},

    {kMenuBar, "导入导出", 'I', "", kSubmenu},
    {"导入导出", "导入列表_选择文本文件...", 'F', "", kPlain},
    {"导入导出", "导入列表_直接输入文本...", 'T', "", kPlain},
    {"导入导出", "导出列表...", 'E', "", kSeparatorBefore},
    {"导入导出", "高级导出列表...", 'A', "", kPlain},
    {"导入导出", "打印列表框...", 'P', "", kSeparatorBefore},

    {kMenuBar, "设置", 'S', "", kSubmenu},
    {"设置", "右键 发送到 菜单", 'S', "", kCheck},
    {"设置", "文件内容预览", 'P', "", kSubmenu | kSeparatorBefore},
    {"文件内容预览", "图像(Gif|Jpg|Bmp|Ico|Cur)", 'I', "", kCheck},
    {"文件内容预览", "音频(Mp3|Mid|Wav)", 'A', "", kCheck},
    {"文件内容预览", "文本(自定义格式)", 'T', "", kCheck},
    {"文件内容预览", "定义文本格式...", 'F', "", kSeparatorBefore},
    {"文件内容预览", "音频选项", 'O', "", kSubmenu},
    {"音频选项", "重复播放", 'R', "", kCheck},
    {"音频选项", "立即停止播放", 'S', "F4", kPlain},
    {"设置", "音乐 Id3 预览", 'I', "", kSubmenu},
    {"音乐 Id3 预览", "预览v1", '1', "", kCheck},
    {"音乐 Id3 预览", "预览v2", '2', "", kCheck},
    {"音乐 Id3 预览", "互补预览", 'C', "", kCheck},
    {"音乐 Id3 预览", "自动显示歌词", 'A', "", kCheck | kSeparatorBefore},
    {"音乐 Id3 预览", "立即显示歌词", 'N', "", kPlain},
    {"设置", "拖放列表时", 'D', "", kSubmenu | kSeparatorBefore},
    {"拖放列表时", "根据遍历设置输入", 'W', "", kCheck},
    {"拖放列表时", "直接输入单层列表", 'D', "", kCheck},
    {"设置", "目录树 触发输入", 'T', "", kSubmenu},
    {"目录树 触发输入", "单击", 'S', "", kCheck},
    {"目录树 触发输入", "双击", 'D', "", kCheck},
    {"设置", "列表框 双击目录", 'L', "", kSubmenu},
    {"列表框 双击目录", "资源管理器中打开", 'O', "", kCheck},
    {"列表框 双击目录", "载入子列表", 'L', "", kCheck},

    {kMenuBar, "排序菜单", 'O', "", kSubmenu},
    {"排序菜单", "按预置型排序", 'P', "", kPlain},
    {"排序菜单", "按数值型排序", 'N', "", kSeparatorBefore},
    {"排序菜单", "按文本型排序", 'T', "", kPlain},
    {"排序菜单", "按日期型排序", 'D', "", kPlain},
    {"排序菜单", "按逻辑型排序", 'L', "", kPlain},
    {"排序菜单", "按增强型数值排序", 'E', "", kSeparatorBefore},
    {"排序菜单", "设定增强参数", 'S', "", kPlain},
    {"排序菜单", "按文本长度", 'G', "", kSeparatorBefore},
    {"排序菜单", "按图标排序", 'I', "", kPlain},

    {kMenuBar, "帮助", 'H', "", kSubmenu},
    {"帮助", "关闭电脑", 'P', "", kSubmenu},
    {"帮助", "检查更新...", 'U', "", kSeparatorBefore},
    {"帮助", "关于...", 'A', "", kPlain},
    {"帮助", "退出", 'X', "", kSeparatorBefore},
};

// Items other components put into these menus, with their mnemonics.
constexpr MenuLetter kAddedItems[] = {
    {PowerMenu::kActionCaptions[0], 'U'},  // 关机
    {PowerMenu::kActionCaptions[1], 'R'},  // 重启
    {PowerMenu::kActionCaptions[2], 'L'},  // 注销
    {PowerMenu::kActionCaptions[3], 'S'},  // 休眠
    {PowerMenu::kActionCaptions[4], 'H'},  // 冬眠
    {PowerMenu::kForceCaption, 'F'},       // 以上操作强制执行
    {PowerMenu::kMonitorCaption, 'M'},     // 熄灯
};

}  // namespace

MainMenus::MainMenus(QWidget* owner) : QObject(owner), m_mnemonics(new MenuMnemonics(this)) {
    // All letters, including those for items that other components add, are known before the first
    // menu exists, so Watch can assign them as items arrive.
    for (const ItemDesign& design : kItems) {
        m_mnemonics->SetLetter(QString::fromUtf8(design.caption), QLatin1Char(design.letter));
    }
    m_mnemonics->SetLetters(kAddedItems);
    for (const ItemDesign& design : kItems) {
        const QString caption = QString::fromUtf8(design.caption);
        // at() throws std::out_of_range when a row names a parent that has not been built yet.
        QMenu* parent = design.menu[0] == '\0' ? nullptr : m_menus.at(QString::fromUtf8(design.menu));
        // For top-level rows the separator flag has no effect, since there is no parent to hold
        // the separator.
        if (parent != nullptr && (design.flags & kSeparatorBefore) != 0) parent->addSeparator();
        if ((design.flags & kSubmenu) != 0) {
            // Top-level menus are owned by the widget and kept in m_topLevel; placing them is up
            // to the caller.
            auto* menu = parent != nullptr ? parent->addMenu(MenuText(design.caption)) : new QMenu(owner);
            if (parent == nullptr) {
                // A top-level title gets its mnemonic here, because no watched parent menu assigns
                // one.
                menu->setTitle(WithMnemonic(MenuText(design.caption), QLatin1Char(design.letter)));
                m_topLevel.push_back(menu);
            }
            menu->setObjectName(caption);
            menu->menuAction()->setObjectName(caption);
            // Its items get their letters as they come in, and keep them when
            // their captions change.
            m_mnemonics->Watch(*menu);
            m_menus[caption] = menu;
            continue;
        }
        QAction* item = parent->addAction(MenuText(design.caption));
        item->setObjectName(caption);
        item->setCheckable((design.flags & kCheck) != 0);
        // The key is appended after a tab as display text, and no shortcut is bound.
        if ((design.flags & kKeyShownOnly) != 0) {
            item->setText(item->text() + QLatin1Char('\t') + QString::fromLatin1(design.key));
        } else if (design.key[0] != '\0') {
            item->setShortcut(QKeySequence(QString::fromLatin1(design.key)));
        }
        m_itemsByCaption[caption] = item;
        // m_items keeps the table order of the items, with submenus excluded.
        m_items.push_back(item);
    }
}

QAction* MainMenus::Item(const char* caption) const {
    const auto found = m_itemsByCaption.find(QString::fromUtf8(caption));
    return found == m_itemsByCaption.end() ? nullptr : found->second;
}

QMenu* MainMenus::Menu(const char* caption) const {
    const auto found = m_menus.find(QString::fromUtf8(caption));
    return found == m_menus.end() ? nullptr : found->second;
}

std::vector<QMenu*> MainMenus::MenuBarMenus() const {
    std::vector<QMenu*> menus;
    // Only these five are returned; 文件 and 排序菜单 are reached through Menu(). A caption that was not
    // built gives nullptr.
    for (const char* caption : {"列定义", "视图", "导入导出", "设置", "帮助"}) menus.push_back(Menu(caption));
    return menus;
}

QString MainMenus::ShownKey(const QAction& item) {
    // A bound shortcut is returned in portable form, for example "Ctrl+F". Otherwise the text
    // after the tab is returned, so 完整路径 gives "F9", and an item with neither gives an empty
    // string.
    if (!item.shortcut().isEmpty()) return item.shortcut().toString(QKeySequence::PortableText);
    const qsizetype tab = item.text().indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : item.text().mid(tab + 1);
}

}  // namespace varnel
