// The methods of the test service that both test servers answer alike.
#pragma once

#include "../test_service.h"

#include "com/ref_counted.h"

#include <unistd.h>

namespace vl::com::testing {

// Stays abstract: each server adds Keep, Living and the other methods in which they differ.
class TestServiceObject : public RefCounted<ITestService> {
public:
    HRESULT Twice(LONG value, LONG* result) override {
        *result = value * 2;
        return S_OK;
    }
    HRESULT CallBack(ITestCallback* callback, LONG value, LONG* answer) override {
        // If Notify fails without writing got, answer becomes 1, and only the result tells of the
        // failure.
        LONG got = 0;
        HRESULT hr = callback->Notify(value, &got);
        *answer = got + 1;
        return hr;
    }
    HRESULT Self(ITestService** self) override {
        // The reference handed out belongs to the caller, who must release it.
        AddRef();
        *self = this;
        return S_OK;
    }
    HRESULT ProcessId(ULONG* pid) override {
        *pid = static_cast<ULONG>(::getpid());
        return S_OK;
    }
    HRESULT Die() override { ::_exit(9); }
};

}  // namespace vl::com::testing
