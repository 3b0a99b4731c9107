// Resource identifiers of the client extension library.
#pragma once

#define IDS_HELP_STATUS 1
#define IDS_HELP_TOOLTIP 2
#define IDS_NO_HELP 3
#define IDS_MENU_ITEM 4
#define IDS_BUTTON_TEXT 5
#define IDS_CAPTION 6

#define IDB_BUTTON 101
#define IDD_ALERT 104
#define IDC_ALERT_TEXT 1000
