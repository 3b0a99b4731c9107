// Resource ids of the administration dialogs' gallery; the dialogs' own come from their scripts.
#pragma once

#define IDD_ADMIN_GALLERY 1
#define IDC_SHOW_INPUT_MASK 1201
#define IDC_SHOW_ITEM_LIST 1202
#define IDC_SHOW_NEW_ITEM 1203
#define IDC_SHOW_POSTAL 1204
#define IDC_SHOW_COMPANY 1205
#define IDC_SHOW_PHONE 1206
#define IDC_SHOW_CUSTOM 1207
#define IDC_SHOW_ORGANIZATION 1208
#define IDC_SHOW_PROGRESS 1209
#define IDC_SHOW_REMOTE_PROGRESS 1210
#define IDC_LOGON 1211
#define IDC_PICK_RECIPIENT 1212
#define IDC_SESSION_TEXT 1213
