// Identifiers of the language manager's resources.
#pragma once

// Row r uses IDC_ROW_KEY + r and IDC_ROW_VALUE + r, so both bases need ten free ids.
#define IDD_TEXT_PAGE 129
#define IDR_FILE_MENU 131
#define IDC_ROW_SCROLL 1000
#define IDC_ROW_KEY 1001
#define IDC_ROW_VALUE 1011
#define ID_FILE_OPEN_LANGUAGE 32772
#define ID_FILE_SAVE_LANGUAGE 32773
#define ID_FILE_SAVE_LANGUAGE_AS 32774
#define ID_FILE_EXIT_LANGUAGE 32775
#define IDS_APP_TITLE 57344
