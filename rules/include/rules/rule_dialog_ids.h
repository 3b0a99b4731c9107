// Template and control ids of the rule editors' dialogs; their templates are in
// rule_dialogs.rc, which the programs' resource scripts include.
#pragma once

namespace vl::rules {

inline constexpr unsigned kInputMaskDialog = 136;
inline constexpr int kInputMaskEdit = 1048;

// The list dialog has another template id in setup than in the other programs.
inline constexpr unsigned kItemListDialog = 991;
inline constexpr unsigned kSetupItemListDialog = 993;
inline constexpr int kItemList = 1116;
inline constexpr int kItemAdd = 1112;
inline constexpr int kItemEdit = 1069;
inline constexpr int kItemRemove = 1113;
inline constexpr int kItemUp = 1114;
inline constexpr int kItemDown = 1115;

inline constexpr unsigned kNewItemDialog = 132;
inline constexpr int kNewItemEdit = 1001;

}  // namespace vl::rules
