// Names for assistive technology. A screen reader announces a control by its
// accessible name and role; a field without a name is read as nothing, or as the
// title of the group box around it, so that three boxes of one group sound alike.
// NameControlsForAccessibility gives every unnamed control of a built panel or
// window the text the user sees for it. UI thread only.
#pragma once

class QWidget;

namespace varnel {

// Names every control below `root` that has no name of its own:
// - an input field (line, spin, date-time, combo and text boxes, sliders, lists,
//   tables, trees, picture areas) after the label the user sees for it: a label
//   whose buddy it is already, else the nearest label before it in its layout (to
//   its left in a row, the row's label in a form or grid, the label right above it
//   in a column or heading the row above it; in a row or grid a check box or radio
//   button with a caption counts too). A field with nothing before it climbs out of
//   plain holder widgets; first in a group box it reads the group's title, first on
//   a tab's page the tab's title, and it never climbs further: a field of a group
//   with a label of its own is named by that label, never by the group's title. A
//   label with the field's parent becomes its buddy, so the name follows the label's
//   text and the reader knows which label belongs to it; another label, and any
//   label of a list, table or tree (which take no name from a buddy), gives its text.
// - a button whose caption holds no letter or digit (an icon, "...") after the
//   first sentence of its tooltip.
// Controls already named, and those with no such text near them, are left alone:
// their own files name them. A repeated call changes nothing already named, so a
// panel may call it each time it shows.
void NameControlsForAccessibility(QWidget* root);

}  // namespace varnel
