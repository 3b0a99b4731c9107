// Resource ids of the administrator program's test extension.
#pragma once

#define IDD_TEST_PAGE 129
#define IDS_TEST_TITLE 1
#define IDC_TEST_ICON 1000
#define IDC_TEST_TITLE 1001
#define IDC_TEST_VALUE 1002
#define IDC_TEST_STATE 1003
#define IDC_TEST_HELP 1004
#define IDC_TEST_PICK 1005
