// Resource identifiers of the user request form program.
#pragma once

#define IDD_REQUEST 136
#define IDD_WORKING 139
#define IDI_REQUEST 137

#define IDC_HELP_BUTTON 9
#define IDC_TABS 1001
#define IDC_WORKING_TEXT 1002
#define IDC_SELECT_MANAGER 1105
#define IDC_SELECT_REPORTS 1106
#define IDC_CLEAR_MANAGER 1107

// Per property slot i (0 to 29): its label, edit, editable combo box and drop-down list.
#define IDC_LABEL_BASE 2001
#define IDC_EDIT_BASE 3001
#define IDC_COMBO_BASE 4001
#define IDC_LIST_BASE 5001
