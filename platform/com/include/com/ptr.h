// An owning interface pointer: releases its reference when it goes.
#pragma once

#include "com/unknown.h"

#include <utility>

namespace vl::com {

template <typename T>
class Ptr {
public:
    Ptr() = default;
    // Takes over a reference the caller holds (a new object or an out parameter's result).
    explicit Ptr(T* owned) : m_pointer(owned) {}
    Ptr(const Ptr& other) : m_pointer(other.m_pointer) {
        if (m_pointer)
            m_pointer->AddRef();
    }
    Ptr(Ptr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    Ptr& operator=(Ptr other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~Ptr() { Reset(); }

    // Adds a reference of its own to a borrowed pointer.
    static Ptr Share(T* borrowed) {
        if (borrowed)
            borrowed->AddRef();
        return Ptr(borrowed);
    }

    void Reset() {
        if (T* old = std::exchange(m_pointer, nullptr))
            old->Release();
    }
    // Releases the current pointer and gives the place for an out parameter to fill.
    T** Out() {
        Reset();
        return &m_pointer;
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_pointer, nullptr); }

    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    T* m_pointer = nullptr;
};

}  // namespace vl::com
