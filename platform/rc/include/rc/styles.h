// Window and control style constants, shared by resource scripts (vlrc predefines every name
// below with the same value) and by C++ code that creates or inspects windows.
#pragma once

#include <cstdint>

// The list is the single source of the values: the header turns it into constants, vlrc into
// its predefined names.
#define VL_RC_STYLES(X)                \
    X(WS_POPUP, 0x80000000)            \
    X(WS_CHILD, 0x40000000)            \
    X(WS_VISIBLE, 0x10000000)          \
    X(WS_DISABLED, 0x08000000)         \
    X(WS_CAPTION, 0x00C00000)          \
    X(WS_BORDER, 0x00800000)           \
    X(WS_VSCROLL, 0x00200000)          \
    X(WS_HSCROLL, 0x00100000)          \
    X(WS_SYSMENU, 0x00080000)          \
    X(WS_GROUP, 0x00020000)            \
    X(WS_TABSTOP, 0x00010000)          \
    X(WS_EX_DLGMODALFRAME, 0x00000001) \
    X(WS_EX_CLIENTEDGE, 0x00000200)    \
    X(WS_EX_STATICEDGE, 0x00020000)    \
    X(WS_EX_APPWINDOW, 0x00040000)     \
    X(DS_3DLOOK, 0x0004)               \
    X(DS_SETFONT, 0x0040)              \
    X(DS_MODALFRAME, 0x0080)           \
    X(DS_CENTER, 0x0800)               \
    X(ES_LEFT, 0x0000)                 \
    X(ES_MULTILINE, 0x0004)            \
    X(ES_UPPERCASE, 0x0008)            \
    X(ES_PASSWORD, 0x0020)             \
    X(ES_AUTOVSCROLL, 0x0040)          \
    X(ES_AUTOHSCROLL, 0x0080)          \
    X(ES_READONLY, 0x0800)             \
    X(ES_WANTRETURN, 0x1000)           \
    X(ES_NUMBER, 0x2000)               \
    X(BS_PUSHBUTTON, 0x0000)           \
    X(BS_DEFPUSHBUTTON, 0x0001)        \
    X(BS_CHECKBOX, 0x0002)             \
    X(BS_AUTOCHECKBOX, 0x0003)         \
    X(BS_RADIOBUTTON, 0x0004)          \
    X(BS_AUTO3STATE, 0x0006)           \
    X(BS_GROUPBOX, 0x0007)             \
    X(BS_AUTORADIOBUTTON, 0x0009)      \
    X(BS_TYPEMASK, 0x000F)             \
    X(CBS_SIMPLE, 0x0001)              \
    X(CBS_DROPDOWN, 0x0002)            \
    X(CBS_DROPDOWNLIST, 0x0003)        \
    X(CBS_AUTOHSCROLL, 0x0040)         \
    X(CBS_SORT, 0x0100)                \
    X(LBS_NOTIFY, 0x0001)              \
    X(LBS_SORT, 0x0002)                \
    X(LBS_MULTIPLESEL, 0x0008)         \
    X(LBS_OWNERDRAWFIXED, 0x0010)      \
    X(LBS_HASSTRINGS, 0x0040)          \
    X(LBS_NOINTEGRALHEIGHT, 0x0100)    \
    X(LBS_EXTENDEDSEL, 0x0800)         \
    X(SS_LEFT, 0x0000)                 \
    X(SS_CENTER, 0x0001)               \
    X(SS_RIGHT, 0x0002)                \
    X(SS_ICON, 0x0003)                 \
    X(SS_BLACKFRAME, 0x0007)           \
    X(SS_BITMAP, 0x000E)               \
    X(SS_ETCHEDHORZ, 0x0010)           \
    X(SS_TYPEMASK, 0x001F)             \
    X(SS_SUNKEN, 0x1000)               \
    X(SBS_HORZ, 0x0000)                \
    X(SBS_VERT, 0x0001)                \
    X(UDS_WRAP, 0x0001)                \
    X(UDS_SETBUDDYINT, 0x0002)         \
    X(UDS_ALIGNRIGHT, 0x0004)          \
    X(UDS_ALIGNLEFT, 0x0008)           \
    X(UDS_AUTOBUDDY, 0x0010)           \
    X(UDS_ARROWKEYS, 0x0020)           \
    X(UDS_HORZ, 0x0040)                \
    X(UDS_NOTHOUSANDS, 0x0080)         \
    X(TCS_TABS, 0x0000)                \
    X(TCS_SINGLELINE, 0x0000)          \
    X(TCS_MULTILINE, 0x0200)           \
    X(TCS_RAGGEDRIGHT, 0x0800)         \
    X(PBS_SMOOTH, 0x0001)              \
    X(PBS_VERTICAL, 0x0004)

// Turns each X(name, value) entry into one typed constant, so X(WS_CHILD, 0x40000000) becomes
// inline constexpr std::uint32_t WS_CHILD = 0x40000000. The constants land in the global
// namespace, and inline lets many source files include them without duplicate definitions. A
// header included earlier that defines one of these names as a macro would have it replaced before
// the declaration forms, which no longer compiles.
#define VL_RC_DECLARE_STYLE(name, value) inline constexpr std::uint32_t name = value;
// No semicolon follows because each expansion ends with its own. Several names are numbered kinds
// rather than single bits, so compare them under their mask: 0x50010003 is WS_CHILD, WS_VISIBLE,
// WS_TABSTOP and BS_AUTOCHECKBOX, and masking it with BS_TYPEMASK gives 3, whereas a plain bit
// test for BS_CHECKBOX (2) would also succeed. Low bits are reused between control classes
// (ES_MULTILINE and BS_RADIOBUTTON are both 4), so a value has meaning only together with its
// class. Names worth 0, such as ES_LEFT, cannot be tested with a bitwise and.
VL_RC_STYLES(VL_RC_DECLARE_STYLE)
#undef VL_RC_DECLARE_STYLE
