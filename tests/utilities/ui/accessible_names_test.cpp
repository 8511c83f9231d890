/*
 * Tests NameControlsForAccessibility by building small widget trees and reading back, through
 * QAccessible, the name a screen reader would announce. Each table case builds its layout under a
 * fresh root and returns the one control to check; the naming pass then runs twice, so a repeated
 * pass must give the same name. The other two tests cover controls that must stay unnamed, and the
 * buddy relation set up for plain labels. testing::TestApplication is called at the top of every
 * test, before any widget is created.
 */
#include "utilities/ui/accessible_names.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace varnel {
namespace {

using testing::Q;

// What a screen reader announces for the control.
std::string NameOf(QWidget* control) {
    // A control with no accessible interface yields an empty string, so it compares equal to an
    // unnamed control.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible == nullptr ? std::string() : accessible->text(QAccessible::Name).toStdString();
}

// The label is usually made without a parent; adding it to a layout reparents it to the layout's
// widget, so root still owns and deletes it.
QLabel* Label(const char* text, QWidget* parent = nullptr) { return new QLabel(Q(text), parent); }

// A layout of widgets the user reads, and the control whose name is checked.
struct NamingCase {
    const char* what;
    std::function<QWidget*(QWidget& root)> build;
    const char* name;  // what a screen reader announces for the control afterwards
};

// Each case isolates one rule for choosing a caption: a nearer label beats a farther one, a group
// or tab title is used only for the first unlabelled control, and mnemonic marks and markup are
// dropped from the name.
const NamingCase kNamingCases[] = {
    {"each box of a group box's grid reads its own label, not the group's title",
     [](QWidget& root) {
         // The group sits in root's layout, while the grid and its boxes live inside the group, so
         // the search has a group title to pass over.
         auto* group = new QGroupBox(Q("编号设置"), &root);
         (new QVBoxLayout(&root))->addWidget(group);
         auto* grid = new QGridLayout(group);
         auto* step = new QLineEdit(group);
         grid->addWidget(Label("起始值："), 0, 0);
         grid->addWidget(new QLineEdit(group), 0, 1);
         // The label in column 2 sits nearer to step (column 3) than the label in column 0, so the
         // grid search must pick the cell directly to the left.
         grid->addWidget(Label("增量值："), 0, 2);
         grid->addWidget(step, 0, 3);
         return step;
     },
     "增量值："},
    {"the first list of a group box without a label reads the group's title",
     [](QWidget& root) {
         auto* group = new QGroupBox(Q("选择打印列"), &root);
         auto* column = new QVBoxLayout(group);
         // Nothing precedes the list in its column, and the check box comes after it, so the only
         // caption left is the group's title.
         auto* list = new QListWidget;
         column->addWidget(list);
         column->addWidget(new QCheckBox(Q("全选")));
         return list;
     },
     "选择打印列"},
    {"a form's field reads its row's label",
     [](QWidget& root) {
         auto* form = new QFormLayout(&root);
         auto* field = new QSpinBox;
         // The first row's label must not leak into the second row; the field takes the label of
         // its own row.
         form->addRow(Q("宽度"), new QSpinBox);
         form->addRow(Q("高度"), field);
         return field;
     },
     "高度"},
    {"a box in a row reads the label on its left",
     [](QWidget& root) {
         auto* row = new QHBoxLayout(&root);
         auto* second = new QPlainTextEdit;
         row->addWidget(Label("从"));
         row->addWidget(new QLineEdit);
         row->addWidget(Label("到"));
         // A stretch between the label and the box must not break the pairing.
         row->addStretch();
         row->addWidget(second);
         return second;
     },
     "到"},
    {"a box after a captioned check box in a row reads the check box's caption",
     [](QWidget& root) {
         auto* row = new QHBoxLayout(&root);
         auto* edit = new QLineEdit;
         // The & is a mnemonic mark, so the expected name has it removed.
         row->addWidget(new QCheckBox(Q("修改&扩展名：")));
         row->addWidget(edit);
         return edit;
     },
     "修改扩展名："},
    {"a list below a label in a column reads the label",
     [](QWidget& root) {
         auto* column = new QVBoxLayout(&root);
         auto* list = new QListWidget;
         // The rich-text label loses its bold tags in the name, and the link label between it and
         // the list is skipped rather than taken as the caption.
         column->addWidget(Label("<b>已选</b>列："));
         column->addWidget(Label("<a href=\"save\">保存</a>"));  // a link between them is no caption
         column->addWidget(list);
         return list;
     },
     "已选列："},
    {"a table after a plain label reads it (views take no name from a buddy)",
     [](QWidget& root) {
         auto* row = new QHBoxLayout(&root);
         auto* table = new QTableWidget;
         // The expected name shows the table is named directly from the label's text, since per
         // the case title a view gets no name from a buddy.
         row->addWidget(Label("搜索结果"));
         row->addWidget(table);
         return table;
     },
     "搜索结果"},
    {"the first box of a nested row reads the label before the row",
     [](QWidget& root) {
         auto* grid = new QGridLayout(&root);
         // The holder is the grid cell beside the label, so the first control inside the holder's
         // row inherits that label; the tool button after it does not.
         auto* holder = new QWidget;
         auto* row = new QHBoxLayout(holder);
         auto* edit = new QLineEdit;
         row->addWidget(edit);
         row->addWidget(new QToolButton);
         grid->addWidget(Label("目标文件夹："), 0, 0);
         grid->addWidget(holder, 0, 1);
         return edit;
     },
     "目标文件夹："},
    {"a box in a column's own row reads the label in the row, not the one above",
     [](QWidget& root) {
         auto* column = new QVBoxLayout(&root);
         auto* row = new QHBoxLayout;
         auto* edit = new QLineEdit;
         // The label above the nested row is farther from edit than the label inside the row, so
         // the row's own label wins.
         column->addWidget(Label("说明"));
         column->addLayout(row);
         row->addWidget(Label("名称"));
         row->addWidget(edit);
         return edit;
     },
     "名称"},
    {"a box below a row headed by a label reads the heading",
     [](QWidget& root) {
         auto* column = new QVBoxLayout(&root);
         auto* header = new QHBoxLayout;
         auto* box = new QPlainTextEdit;
         column->addLayout(header);
         column->addWidget(box);
         // The header is added to the column before its contents, showing that the lookup works on
         // the finished layout, not on the order of construction.
         header->addWidget(Label("搜索文本："));
         header->addStretch();
         header->addWidget(new QToolButton);
         return box;
     },
     "搜索文本："},
    {"a tab's page reads the tab's title; a box on a page reads its own label",
     [](QWidget& root) {
         auto* tabs = new QTabWidget(&root);
         (new QVBoxLayout(&root))->addWidget(tabs);
         auto* page = new QWidget;
         auto* rows = new QFormLayout(page);
         rows->addRow(Q("标题"), new QLineEdit);
         // The form's page gets one label for its own field; the table added as a page has no
         // label, so it takes the tab title with its & removed.
         tabs->addTab(page, Q("页面"));
         auto* table = new QTableWidget;
         tabs->addTab(table, Q("&语法"));
         return table;
     },
     "语法"},
    {"the first box of a tab's page without a label reads the tab's title",
     [](QWidget& root) {
         auto* tabs = new QTabWidget(&root);
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         auto* list = new QListWidget;
         column->addWidget(list);
         // Only the first control of the page takes the tab title; the line edit after the list is
         // left alone.
         column->addWidget(new QLineEdit);
         tabs->addTab(page, Q("统计"));
         return list;
     },
     "统计"},
    {"an icon button reads the first sentence of its tooltip",
     [](QWidget& root) {
         auto* button = new QToolButton(&root);
         // A caption of "..." counts as no caption, so the name comes from the tooltip, cut at the
         // first full-width stop before the line break.
         button->setText(Q("..."));
         button->setToolTip(Q("选择文件夹。选中后读入列表\n第二行"));
         return button;
     },
     "选择文件夹"},
    {"a button with a caption keeps it",
     [](QWidget& root) {
         auto* button = new QToolButton(&root);
         button->setText(Q("浏览"));
         // A real caption wins over the tooltip.
         button->setToolTip(Q("选择文件夹"));
         return button;
     },
     "浏览"},
    {"a name given before stays",
     [](QWidget& root) {
         auto* row = new QHBoxLayout(&root);
         auto* edit = new QLineEdit;
         // An accessible name set beforehand must not be replaced by the nearby label.
         edit->setAccessibleName(Q("新主名"));
         row->addWidget(Label("文件名"));
         row->addWidget(edit);
         return edit;
     },
     "新主名"},
};

TEST(AccessibleNames, FieldsAndIconButtonsReadTheTextTheUserSees) {
    testing::TestApplication();
    for (const NamingCase& test : kNamingCases) {
        SCOPED_TRACE(test.what);
        // A fresh root for each case deletes all widgets the case built when the iteration ends.
        QWidget root;
        QWidget* control = test.build(root);
        // The name is checked before any show, so the pass works on layouts that are not visible.
        NameControlsForAccessibility(&root);
        EXPECT_EQ(NameOf(control), test.name);
        // A second pass (the panel shown again) keeps it.
        NameControlsForAccessibility(&root);
        EXPECT_EQ(NameOf(control), test.name);
    }
}

// Fields with no label of their own are left for their files to name: a box after
// another box or after a sign between two boxes, a box below a check box in a
// column. The search never leaves a group box for a label outside it.
TEST(AccessibleNames, NoOtherControlsLabelIsBorrowed) {
    testing::TestApplication();
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    auto* row = new QHBoxLayout;
    auto* afterBox = new QLineEdit;
    column->addLayout(row);
    row->addWidget(Label("名称"));
    // The combo box sits between the label and afterBox, so afterBox must not borrow the label.
    row->addWidget(new QComboBox);
    row->addWidget(afterBox);
    auto* pair = new QHBoxLayout;
    auto* afterArrow = new QLineEdit;
    column->addLayout(pair);
    pair->addWidget(new QLineEdit);
    // A label that only separates two boxes gives a name to neither of them.
    pair->addWidget(Label("→"));
    pair->addWidget(afterArrow);
    auto* belowCheck = new QPlainTextEdit;
    column->addWidget(new QCheckBox(Q("区分大小写")));
    column->addWidget(belowCheck);
    // The group has no parent until the column adds it, and the label before it must not be
    // borrowed by inGroup.
    auto* group = new QGroupBox(Q("组标题"));
    auto* inGroup = new QLineEdit(group);
    (new QVBoxLayout(group))->addWidget(inGroup);
    column->addWidget(Label("组前"));
    column->addWidget(group);
    // A tool button with no caption and no tooltip has nothing to read, so its name stays empty.
    auto* plainIcon = new QToolButton;
    column->addWidget(plainIcon);

    NameControlsForAccessibility(&root);
    EXPECT_EQ(NameOf(afterBox), "");
    EXPECT_EQ(NameOf(afterArrow), "");
    EXPECT_EQ(NameOf(belowCheck), "");
    EXPECT_EQ(NameOf(inGroup), "组标题");  // the group's title heads it, not the label before the group
    EXPECT_EQ(NameOf(plainIcon), "");
}

// A label of the field's parent becomes its buddy: the reader learns which label
// belongs to the field (a combo box on Linux announces its value as its name and its
// label through this relation), and the name follows the label's text. A label with
// a mnemonic mark or markup is not made a buddy (that would change what it shows);
// the field gets its text as a name instead.
TEST(AccessibleNames, APlainLabelBecomesTheBuddyOthersLendTheirText) {
    testing::TestApplication();
    QWidget root;
    auto* form = new QFormLayout(&root);
    auto* plain = new QLabel(Q("编码"));
    auto* combo = new QComboBox;
    combo->addItem(Q("UTF-8"));
    // A plain label without mnemonic or markup is a candidate to become the buddy of its row's
    // field.
    form->addRow(plain, combo);
    auto* ampersand = new QLabel(Q("A&B"));
    auto* spin = new QSpinBox;
    form->addRow(ampersand, spin);

    NameControlsForAccessibility(&root);
    EXPECT_EQ(plain->buddy(), combo);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(accessible, nullptr);
    // The label relation is what Linux screen readers use to link a combo box to its label, so its
    // first entry must be the plain label.
    const auto labels = accessible->relations(QAccessible::Label);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front().first->object(), plain);
    // The name is read through the live relation, so the label's new text shows up without another
    // naming pass.
    plain->setText(Q("文本编码"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)
                  ->relations(QAccessible::Label)
                  .front()
                  .first->text(QAccessible::Name),
              Q("文本编码"));

    EXPECT_EQ(ampersand->buddy(), nullptr);
    // Because the label with & got no buddy, its text and what it displays stay unchanged, and the
    // field's name keeps the & as shown.
    EXPECT_EQ(ampersand->text(), Q("A&B"));
    EXPECT_EQ(NameOf(spin), "A&B");
}

}  // namespace
}  // namespace varnel
