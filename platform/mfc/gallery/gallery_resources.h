// Resource ids of the control gallery (dialogs 1 to 199; the window library's tests use 300 on).
#pragma once

#define IDD_GALLERY 1
#define IDD_STATICS 100
#define IDD_BUTTONS 101
#define IDD_EDITS 102
#define IDD_COMBOS 103
#define IDD_LISTS 104
#define IDD_RANGES 105
#define IDD_TABS 106
#define IDD_PAGE_ONE 110
#define IDD_PAGE_TWO 111
#define IDI_GALLERY 120
#define IDB_GALLERY 121

// The ids up to IDC_SHOW_TABS must stay consecutive and in the order of kDialogs in gallery.cpp,
// which is indexed by their offset from this one.
#define IDC_SHOW_STATICS 1101
#define IDC_SHOW_BUTTONS 1102
#define IDC_SHOW_EDITS 1103
#define IDC_SHOW_COMBOS 1104
#define IDC_SHOW_LISTS 1105
#define IDC_SHOW_RANGES 1106
#define IDC_SHOW_TABS 1107
#define IDC_SHOW_SHEET 1108
#define IDC_SHOW_WIZARD 1109
#define IDC_SHOW_MESSAGE 1110

// Generic control ids reused across the dialog templates; which control one means depends on the
// dialog.
#define IDC_FIRST 1001
#define IDC_SECOND 1002
#define IDC_THIRD 1003
#define IDC_FOURTH 1004
#define IDC_FIFTH 1005
#define IDC_SIXTH 1006
#define IDC_SEVENTH 1007
#define IDC_EIGHTH 1008
