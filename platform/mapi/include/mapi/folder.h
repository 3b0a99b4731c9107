// IMAPIFolder: a folder of a message store.
#pragma once

#include "mapi/container.h"

class IMessage;
using LPMESSAGE = IMessage*;
class IMAPIProgress;
using LPMAPIPROGRESS = IMAPIProgress*;

class IMAPIFolder : public IMAPIContainer {
public:
    using Base = IMAPIContainer;
    static constexpr const IID& kIid = IID_IMAPIFolder;

    // A new message of this folder; it exists in the store only once saved or submitted.
    virtual HRESULT CreateMessage(LPCIID lpInterface, ULONG ulFlags, LPMESSAGE* lppMessage) = 0;
    // Removes the messages for good; the window and progress arguments are not used.
    virtual HRESULT DeleteMessages(LPENTRYLIST lpMsgList, ULONG_PTR ulUIParam,
                                   LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
};
using LPMAPIFOLDER = IMAPIFolder*;
