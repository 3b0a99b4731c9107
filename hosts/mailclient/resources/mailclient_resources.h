// Resource ids of the mail client's windows.
#pragma once

#define IDD_MAIN 100
#define IDD_READ 101
#define IDD_NEW_FORM 102

// Each group of control ids starts in a hundred of its own (1001, 1101, 1201), so groups can grow
// without colliding.
#define IDC_FOLDERS 1001
#define IDC_MESSAGES 1002
#define IDC_OPEN 1003
#define IDC_NEW_FORM 1004
#define IDC_STATUS 1005
#define IDC_TOOLBAR 1006

#define IDC_FROM 1101
#define IDC_TO 1102
#define IDC_SUBJECT 1103
#define IDC_CLASS 1104
#define IDC_BODY 1105

#define IDC_FORM_LIST 1201
#define IDC_FORM_CLASS 1202
