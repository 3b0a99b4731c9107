// Extended error records and the translation of failures into result codes.
#include "mapi/error_info.h"

#include "mapi/entry_access.h"
#include "mapi/memory.h"
#include "world/database.h"

#include <cstring>
#include <new>

namespace vl::mapi {

// Remembers one failure, its code and text, and hands it out as a MAPIERROR. FailFromException
// sorts the current exception into a code and stores it through Fail, and a later Get returns a
// record only for that same code. A new failure replaces the one before, and the mutex keeps code
// and text from being read half changed.
HRESULT ErrorInfo::Fail(HRESULT code, std::string text) {
    std::lock_guard lock(m_mutex);
    m_code = code;
    m_text = std::move(text);
    return code;
}

HRESULT ErrorInfo::Get(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) const {
    if (!lppMAPIError)
        return MAPI_E_INVALID_PARAMETER;
    *lppMAPIError = nullptr;
    if (ulFlags & MAPI_UNICODE)
        return MAPI_E_BAD_CHARWIDTH;
    std::lock_guard lock(m_mutex);
    // A code other than the stored one is not an error: the caller gets S_OK and a null record.
    if (m_code == S_OK || m_code != hResult)
        return S_OK;
    void* buffer = nullptr;
    if (MAPIAllocateBuffer(sizeof(MAPIERROR), &buffer) != S_OK)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* record = static_cast<LPMAPIERROR>(buffer);
    auto copy = [&](const std::string& text) -> LPSTR {
        void* place = nullptr;
        // The texts are allocated as part of buffer, so a single MAPIFreeBuffer on the record
        // frees them too.
        if (MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), buffer, &place) != S_OK)
            return nullptr;
        std::memcpy(place, text.c_str(), text.size() + 1);
        return static_cast<LPSTR>(place);
    };
    record->ulVersion = MAPI_ERROR_VERSION;
    record->lpszError = copy(m_text);
    record->lpszComponent = copy(m_component);
    record->ulLowLevelError = 0;
    record->ulContext = 0;
    // Both copies are checked together here, so one cleanup serves whichever of them failed.
    if (!record->lpszError || !record->lpszComponent) {
        MAPIFreeBuffer(buffer);
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    *lppMAPIError = record;
    return S_OK;
}

HRESULT ErrorInfo::FailFromException() {
    try {
        // Throws the current exception again so that the handlers below can tell its type. This
        // works only while an exception is being handled; with none, the program would terminate.
        throw;
    } catch (const MapiFailure& failure) {
        return Fail(failure.Code(), failure.what());
    } catch (const world::WorldBusy& busy) {
        return Fail(MAPI_E_BUSY, std::string("The message store is busy: ") + busy.what());
    } catch (const std::bad_alloc&) {
        // Has to stand before the std::exception handler, which would also catch it and report a
        // general call failure.
        return Fail(MAPI_E_NOT_ENOUGH_MEMORY, "There is not enough memory.");
    } catch (const std::exception& error) {
        return Fail(MAPI_E_CALL_FAILED, error.what());
    } catch (...) {
        return Fail(MAPI_E_CALL_FAILED, "An unexpected failure occurred.");
    }
}

}  // namespace vl::mapi
