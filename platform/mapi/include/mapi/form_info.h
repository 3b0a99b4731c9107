// IMAPIFormInfo: what the forms library knows of one form, as the form manager resolves it.
#pragma once

#include "mapi/prop.h"

DEFINE_MAPI_IID(IID_IMAPIFormInfo, 0x00020324);

// Read-only; its properties are PR_MESSAGE_CLASS and PR_DISPLAY_NAME of the form.
class IMAPIFormInfo : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IMAPIFormInfo;
};
using LPMAPIFORMINFO = IMAPIFormInfo*;
