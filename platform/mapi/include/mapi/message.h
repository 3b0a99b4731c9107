// IMessage: a message with its properties and recipients, submitted to the transport.
#pragma once

#include "mapi/prop.h"
#include "mapi/rows.h"
#include "mapi/table.h"

inline constexpr ULONG MODRECIP_ADD = 0x00000002;

inline constexpr ULONG GENERATE_RECEIPT_ONLY = 0x00000010;

// PR_MESSAGE_FLAGS.
inline constexpr ULONG MSGFLAG_READ = 0x00000001;
inline constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
inline constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
inline constexpr ULONG MSGFLAG_UNSENT = 0x00000008;

class IMessage : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IMessage;

    virtual HRESULT GetRecipientTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // MODRECIP_ADD appends the entries; no flags replaces every recipient with them. The list
    // stays the caller's.
    virtual HRESULT ModifyRecipients(ULONG ulFlags, LPADRLIST lpMods) = 0;
    // Saves the message (when it is new or changed) and hands it to the transport.
    virtual HRESULT SubmitMessage(ULONG ulFlags) = 0;
    // No flags: marks the message read and sends a pending read receipt. GENERATE_RECEIPT_ONLY
    // sends a pending receipt and leaves the read state as it is.
    virtual HRESULT SetReadFlag(ULONG ulFlags) = 0;
};
using LPMESSAGE = IMessage*;
