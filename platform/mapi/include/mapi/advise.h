// Notifications: the advise sink interface, the new-mail notification and the sink that calls a
// plain function.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"
#include "mapi/property_value.h"

inline constexpr ULONG fnevNewMail = 0x00000002;

struct NEWMAIL_NOTIFICATION {
    ULONG cbEntryID;
    LPENTRYID lpEntryID;  // the new message
    ULONG cbParentID;
    LPENTRYID lpParentID;  // the folder it arrived in
    ULONG ulFlags;
    LPSTR lpszMessageClass;
    ULONG ulMessageFlags;
};

struct NOTIFICATION {
    ULONG ulEventType;
    ULONG ulAlignPad;
    union {
        NEWMAIL_NOTIFICATION newmail;
    } info;
};
using LPNOTIFICATION = NOTIFICATION*;

class IMAPIAdviseSink : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIAdviseSink;

    // Runs on the messaging system's notification thread; the notifications are valid only
    // during the call.
    virtual ULONG OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) = 0;
};
using LPMAPIADVISESINK = IMAPIAdviseSink*;

using NOTIFCALLBACK = LONG(LPVOID lpvContext, ULONG cNotification, LPNOTIFICATION lpNotifications);
using LPNOTIFCALLBACK = NOTIFCALLBACK*;

// A sink whose OnNotify calls lpfnCallback with lpvContext; the caller releases it.
HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK lpfnCallback, LPVOID lpvContext,
                          LPMAPIADVISESINK* lppAdviseSink);
