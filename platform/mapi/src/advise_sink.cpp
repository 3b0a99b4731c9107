// The advise sink that forwards notifications to a plain function.
#include "mapi/advise.h"

#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mapi/error_info.h"
#include "world/identity.h"

namespace {

class CallbackSink : public vl::com::RefCounted<IMAPIAdviseSink> {
public:
    CallbackSink(LPNOTIFCALLBACK callback, LPVOID context)
        : m_callback(callback), m_context(context) {}

    ULONG OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) override {
        return static_cast<ULONG>(m_callback(m_context, cNotif, lpNotifications));
    }

private:
    LPNOTIFCALLBACK m_callback;
    LPVOID m_context;
};

}  // namespace

HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK lpfnCallback, LPVOID lpvContext,
                          LPMAPIADVISESINK* lppAdviseSink) {
    if (!lppAdviseSink)
        return MAPI_E_INVALID_PARAMETER;
    *lppAdviseSink = nullptr;
    if (!lpfnCallback)
        return MAPI_E_INVALID_PARAMETER;
    // The sink belongs to no session: its rules match the account of the process.
    HRESULT hr = vl::mapi::ErrorInfo("HrAllocAdviseSink").Guard([] {
        vl::mapi::CheckFaultRules("HrAllocAdviseSink", vl::world::CurrentAccount());
        return S_OK;
    });
    if (hr != S_OK)
        return hr;
    *lppAdviseSink = new CallbackSink(lpfnCallback, lpvContext);
    return S_OK;
}
