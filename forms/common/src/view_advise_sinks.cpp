// The view advise-sink slots.
#include "forms/view_advise_sinks.h"

#include <utility>

namespace vl::forms {

// Keeps counted references to sinks in a fixed table and notifies them by walking it. A sink's
// connection number is its slot plus one, so 0 never names a sink and slot 2 answers to 3. Advise
// takes a reference, and Unadvise or this destructor gives it back. A freed slot is used again, so
// an old number can come to mean another sink.
ViewAdviseSinks::~ViewAdviseSinks() {
    for (LPMAPIVIEWADVISESINK& sink : m_sinks) {
        if (sink)
            std::exchange(sink, nullptr)->Release();
    }
}

HRESULT ViewAdviseSinks::Advise(LPMAPIVIEWADVISESINK sink, ULONG_PTR* connection) {
    if (!sink || !connection)
        return E_INVALIDARG;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!m_sinks[slot]) {
            sink->AddRef();
            m_sinks[slot] = sink;
            *connection = static_cast<ULONG_PTR>(slot + 1);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ViewAdviseSinks::Unadvise(ULONG_PTR connection) {
    if (connection < 1 || connection > kSlotCount || !m_sinks[connection - 1])
        return E_INVALIDARG;
    // The slot is emptied before Release, so a call back into this object during Release no longer
    // finds the sink.
    std::exchange(m_sinks[connection - 1], nullptr)->Release();
    return S_OK;
}

template <typename Call>
void ViewAdviseSinks::Notify(Call call) {
    // A sink advised during the round is told as well if it lands in a later slot.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Its own reference, since the sink may unadvise itself from inside the call.
        if (LPMAPIVIEWADVISESINK sink = m_sinks[slot]) {
            sink->AddRef();
            call(sink);
            sink->Release();
        }
    }
}

void ViewAdviseSinks::NotifyNewMessage() {
    Notify([](LPMAPIVIEWADVISESINK sink) { sink->OnNewMessage(); });
}

void ViewAdviseSinks::NotifySubmitted() {
    Notify([](LPMAPIVIEWADVISESINK sink) { sink->OnSubmitted(); });
}

void ViewAdviseSinks::NotifyShutdown() {
    Notify([](LPMAPIVIEWADVISESINK sink) { sink->OnShutdown(); });
}

}  // namespace vl::forms
