// The extended error of one object, for its GetLastError, and the failure that our
// implementations throw inside a call and return as its result.
#pragma once

#include "mapi/errors.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace vl::mapi {

class MapiFailure : public std::runtime_error {
public:
    MapiFailure(HRESULT code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    HRESULT Code() const { return m_code; }

private:
    HRESULT m_code;
};

class ErrorInfo {
public:
    // The component is what the record names as the failing part ("Message store").
    explicit ErrorInfo(std::string component) : m_component(std::move(component)) {}

    // Records the failure and returns its code.
    HRESULT Fail(HRESULT code, std::string text);
    // The record of the last failure when it had that result, else null; S_OK either way.
    HRESULT Get(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) const;

    // Runs body (returning an HRESULT) and turns what it throws into a recorded failure:
    // MapiFailure its own code, a world that stays locked MAPI_E_BUSY, no memory
    // MAPI_E_NOT_ENOUGH_MEMORY, anything else MAPI_E_CALL_FAILED.
    template <typename Body>
    HRESULT Guard(Body&& body) {
        try {
            return body();
        } catch (...) {
            return FailFromException();
        }
    }

private:
    HRESULT FailFromException();

    std::string m_component;
    mutable std::mutex m_mutex;
    HRESULT m_code = S_OK;
    std::string m_text;
};

}  // namespace vl::mapi
