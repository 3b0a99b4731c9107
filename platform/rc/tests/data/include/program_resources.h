// Ids of the test program's resources, shared by its script and its C++ code.
#pragma once

#define IDD_ALERT 104
#define IDC_ALERT_TEXT 1001
#define IDB_BUTTON 101
#define IDI_APP 130
#define IDM_FILE 131
#define ID_FILE_OPEN 32772
#define ID_FILE_SAVE 32773
#define ID_FILE_EXIT 32775
#define IDR_LIBRARY 129
#define IDS_TITLE 57344
#define IDS_LIBRARY 57345
