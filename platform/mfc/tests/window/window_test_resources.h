// Resource ids of the window library's tests (the gallery's come from its own script).
#pragma once

#define IDD_DATA 300
#define IDC_NAME 301
#define IDC_COUNT 302
#define IDC_ENABLED 303
#define IDC_CHOICE 304
#define IDC_EDITABLE 305
#define IDC_MIXED 306
#define IDC_DAILY 307
#define IDC_WEEKLY 308

#define IDD_ROUTE 310
#define IDC_PUSH 311
#define IDC_TEXT 312
#define IDC_COMBO 313
#define IDC_LIST 314
#define IDC_TABS 315
#define IDC_BAR 316

// The property sheet tests spell the page ids out in their expected logs, as in "330 next", so
// renumbering a page means changing those strings as well.
#define IDD_WIZARD_ONE 330
#define IDD_WIZARD_TWO 331
#define IDD_WIZARD_THREE 332
#define IDC_PAGE_TEXT 333

// These page ids also appear as literals in expected logs, such as "340 apply" and "341 apply".
#define IDD_SHEET_ONE 340
#define IDD_SHEET_TWO 341
#define IDC_SHEET_TEXT 342

#define IDD_LARGE_FONT 360
#define IDC_PROBE 361

#define IDD_MENU_OWNER 370
#define IDM_MAIN 371
#define IDM_OPEN 372
#define IDM_SAVE 373

#define IDS_VALUE_PROMPT 380
#define IDD_PROC_PAGE 390
#define IDC_PROC_TEXT 391
