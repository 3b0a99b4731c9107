// What the address book holds: containers (the root and the global address list) and the
// entries in them, with the display types that tell the kinds apart.
#pragma once

#include "mapi/container.h"
#include "mapi/prop.h"

// PR_DISPLAY_TYPE of entries.
inline constexpr ULONG DT_MAILUSER = 0x00000000;
inline constexpr ULONG DT_DISTLIST = 0x00000001;
inline constexpr ULONG DT_REMOTE_MAILUSER = 0x00000006;
// PR_DISPLAY_TYPE of containers in a hierarchy table.
inline constexpr ULONG DT_GLOBAL = 0x00020000;

// The root container lists the global address list in its hierarchy table; the global address
// list's contents table is every recipient of the directory, by display name.
class IABContainer : public IMAPIContainer {
public:
    using Base = IMAPIContainer;
    static constexpr const IID& kIid = IID_IABContainer;
};
using LPABCONT = IABContainer*;

// An entry of the address book: a recipient of the directory or a one-off address. Its
// properties are read-only. Distribution lists open as this interface too; PR_OBJECT_TYPE
// (MAPI_DISTLIST) tells them apart. PR_EMS_AB_MANAGER and PR_EMS_AB_REPORTS open with
// OpenProperty as tables (IID_IMAPITable) of the manager and of the direct reports.
class IMailUser : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IMailUser;
};
using LPMAILUSER = IMailUser*;
