// The 48 view advise-sink slots of a form object: viewers advise and unadvise by connection
// number (slot + 1) and hear of new messages, submissions and the shutdown.
#pragma once

#include <mapi/form_interfaces.h>

#include <array>

namespace vl::forms {

class ViewAdviseSinks {
public:
    static constexpr int kSlotCount = 48;

    ViewAdviseSinks() = default;
    // Releases the sinks still advised.
    ~ViewAdviseSinks();
    ViewAdviseSinks(const ViewAdviseSinks&) = delete;
    ViewAdviseSinks& operator=(const ViewAdviseSinks&) = delete;

    // Keeps the sink in the lowest free slot; E_FAIL when all are in use.
    HRESULT Advise(LPMAPIVIEWADVISESINK sink, ULONG_PTR* connection);
    // A connection outside 1 to 48, or one not in use, is refused with E_INVALIDARG.
    HRESULT Unadvise(ULONG_PTR connection);

    // In slot order; a sink that unadvises while it is told is still told safely.
    void NotifyNewMessage();
    void NotifySubmitted();
    void NotifyShutdown();

private:
    template <typename Call>
    void Notify(Call call);

    std::array<LPMAPIVIEWADVISESINK, kSlotCount> m_sinks{};
};

}  // namespace vl::forms
