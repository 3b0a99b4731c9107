// An interface written down once for calls between processes: a table of its methods in
// order, each a pointer to the member. The kinds of the arguments follow from their types: a
// value or an interface pointer goes in, a pointer to a value or to an interface pointer comes
// out, and a `void**` comes out as the interface the preceding REFIID names. From the table the
// stub runs a call; a proxy's methods are one line each: Forward<&I::Method>(arguments...).
// Every method waits for its reply (only the release of a proxy is sent without waiting).
#pragma once

#include "com/remoting.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace vl::com {

// What an argument tells those after it: a REFIID the type of a `void**`, a count the length
// of an array.
struct ArgContext {
    GUID lastIid{};
    std::uint64_t lastCount = 0;
};

// Arg<T> is the codec of a parameter type T: In/Out on the caller's side, a Slot on the stub's.
template <typename T, typename = void>
struct Arg;

template <typename T>
struct Arg<T, std::enable_if_t<std::is_integral_v<T>>> {
    static void Clear(T) {}
    static HRESULT In(Writer& w, T value, ArgContext& context) {
        w.U64(static_cast<std::uint64_t>(value));
        context.lastCount = static_cast<std::uint64_t>(value);
        return S_OK;
    }
    static HRESULT Out(Reader&, T, ArgContext&) { return S_OK; }
    struct Slot {
        T value{};
        HRESULT Read(Reader& r, ArgContext& context) {
            value = static_cast<T>(r.U64());
            context.lastCount = static_cast<std::uint64_t>(value);
            return S_OK;
        }
        T Pass() { return value; }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

template <>
struct Arg<REFIID> {
    static void Clear(REFIID) {}
    static HRESULT In(Writer& w, REFIID value, ArgContext& context) {
        w.Guid(value);
        context.lastIid = value;
        return S_OK;
    }
    static HRESULT Out(Reader&, REFIID value, ArgContext& context) {
        context.lastIid = value;
        return S_OK;
    }
    struct Slot {
        GUID value{};
        HRESULT Read(Reader& r, ArgContext& context) {
            value = r.Guid();
            context.lastIid = value;
            return S_OK;
        }
        REFIID Pass() { return value; }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

template <typename T>
inline constexpr bool kIsInterface = std::is_base_of_v<IUnknown, T>;

// An interface going in: the stub's side holds a reference for the time of the call.
template <typename I>
struct Arg<I*, std::enable_if_t<kIsInterface<I>>> {
    static void Clear(I*) {}
    static HRESULT In(Writer& w, I* value, ArgContext&) { return w.Interface(value, I::kIid); }
    static HRESULT Out(Reader&, I*, ArgContext&) { return S_OK; }
    struct Slot {
        I* value = nullptr;
        Slot() = default;
        Slot(const Slot&) = delete;
        ~Slot() {
            if (value)
                value->Release();
        }
        HRESULT Read(Reader& r, ArgContext&) {
            return r.Interface(I::kIid, reinterpret_cast<void**>(&value));
        }
        I* Pass() { return value; }
        HRESULT Write(Writer& w, ArgContext&) {
            w.Hold(std::exchange(value, nullptr));
            return S_OK;
        }
    };
};

// A pointer coming out: the caller's is emptied first, and the call says whether it wants one.
template <typename T>
struct OutPointer {
    static void Clear(T** value) {
        if (value)
            *value = nullptr;
    }
    static HRESULT In(Writer& w, T** value, ArgContext&) {
        w.U8(value ? 1 : 0);
        return S_OK;
    }
};

// An interface coming out, with a reference for the caller.
template <typename I, bool kByIid>
struct OutInterface : OutPointer<I> {
    static const IID& IidOf(const ArgContext& context) {
        if constexpr (kByIid)
            return context.lastIid;
        else
            return I::kIid;
    }
    static HRESULT Out(Reader& r, I** value, ArgContext& context) {
        void* object = nullptr;
        HRESULT hr = r.Interface(IidOf(context), &object);
        if (value)
            *value = static_cast<I*>(object);
        else if (object)
            static_cast<IUnknown*>(object)->Release();
        return hr;
    }
    struct Slot {
        I* value = nullptr;
        bool wanted = false;
        GUID iid{};
        Slot() = default;
        Slot(const Slot&) = delete;
        ~Slot() {
            if (value)
                reinterpret_cast<IUnknown*>(value)->Release();
        }
        HRESULT Read(Reader& r, ArgContext& context) {
            wanted = r.U8() != 0;
            iid = IidOf(context);
            return S_OK;
        }
        I** Pass() { return wanted ? &value : nullptr; }
        HRESULT Write(Writer& w, ArgContext&) {
            auto* object = reinterpret_cast<IUnknown*>(std::exchange(value, nullptr));
            HRESULT hr = w.Interface(object, iid);
            w.Hold(object);
            return hr;
        }
    };
};

template <typename I>
struct Arg<I**, std::enable_if_t<kIsInterface<I>>> : OutInterface<I, false> {};
template <>
struct Arg<void**> : OutInterface<void, true> {};

// A value coming out.
template <typename T>
struct OutValue {
    static void Clear(T* value) {
        if (value)
            *value = T{};
    }
    static HRESULT In(Writer& w, T* value, ArgContext&) {
        w.U8(value ? 1 : 0);
        return S_OK;
    }
    static HRESULT Out(Reader& r, T* value, ArgContext& context) {
        T got = ReadValue(r);
        if (value)
            *value = got;
        if constexpr (std::is_integral_v<T>)
            context.lastCount = static_cast<std::uint64_t>(got);
        return S_OK;
    }
    static T ReadValue(Reader& r) {
        if constexpr (std::is_same_v<T, GUID>)
            return r.Guid();
        else
            return static_cast<T>(r.U64());
    }
    struct Slot {
        T value{};
        bool wanted = false;
        HRESULT Read(Reader& r, ArgContext&) {
            wanted = r.U8() != 0;
            return S_OK;
        }
        T* Pass() { return wanted ? &value : nullptr; }
        HRESULT Write(Writer& w, ArgContext& context) {
            if constexpr (std::is_same_v<T, GUID>) {
                w.Guid(value);
            } else {
                w.U64(static_cast<std::uint64_t>(value));
                context.lastCount = static_cast<std::uint64_t>(value);
            }
            return S_OK;
        }
    };
};

template <typename T>
struct Arg<T*, std::enable_if_t<std::is_integral_v<T>>> : OutValue<T> {};
template <>
struct Arg<GUID*> : OutValue<GUID> {};

template <typename T>
using ArgOf = Arg<std::remove_cv_t<T>>;

template <typename Method>
struct MethodType;
template <typename C, typename... A>
struct MethodType<HRESULT (C::*)(A...)> {
    using Class = C;

    static HRESULT Run(HRESULT (C::*method)(A...), C* target, Reader& in, Writer& out) {
        ArgContext context;
        std::tuple<typename Arg<A>::Slot...> slots;
        HRESULT hr = S_OK;
        std::apply(
            [&](auto&... slot) { ((hr = SUCCEEDED(hr) ? slot.Read(in, context) : hr), ...); },
            slots);
        if (FAILED(hr))
            return hr;
        HRESULT result =
            std::apply([&](auto&... slot) { return (target->*method)(slot.Pass()...); }, slots);
        ArgContext back;
        std::apply([&](auto&... slot) { ((hr = SUCCEEDED(hr) ? slot.Write(out, back) : hr), ...); },
                   slots);
        return FAILED(hr) ? hr : result;
    }

    static HRESULT Forward(ProxyManager& manager, REFIID iid, std::uint32_t index, A... args) {
        (Arg<A>::Clear(args), ...);
        Writer call = manager.NewCall();
        ArgContext context;
        HRESULT hr = S_OK;
        ((hr = SUCCEEDED(hr) ? Arg<A>::In(call, args, context) : hr), ...);
        if (FAILED(hr))
            return hr;
        return manager.Call(iid, index, call, [&](Reader& reply) {
            ArgContext back;
            HRESULT got = S_OK;
            ((got = SUCCEEDED(got) ? Arg<A>::Out(reply, args, back) : got), ...);
            return got;
        });
    }
};

template <typename Interface, auto... Methods>
struct InterfaceTable {
    template <auto Method>
    static constexpr std::uint32_t IndexOf() {
        std::uint32_t index = 0, found = ~0u;
        ((IsSame<Method, Methods>() ? (found = index, ++index) : ++index), ...);
        return found;
    }

    static HRESULT Invoke(void* object, std::uint32_t method, Reader& in, Writer& out) {
        [[maybe_unused]] auto* target = static_cast<Interface*>(object);
        HRESULT result = RPC_E_INVALIDMETHOD;
        std::uint32_t index = 0;
        ((method == index++ ? (result = Run<Methods>(target, in, out), 0) : 0), ...);
        return result;
    }

    template <auto Method, typename... A>
    static HRESULT Forward(ProxyManager& manager, A&&... args) {
        constexpr std::uint32_t index = IndexOf<Method>();
        static_assert(index != ~0u, "the method is not in the interface's table");
        return MethodType<decltype(Method)>::Forward(manager, Interface::kIid, index,
                                                     std::forward<A>(args)...);
    }

private:
    // Two methods are the same when they make the same template argument: comparing pointers
    // to virtual members is no constant expression for every compiler.
    template <auto>
    struct MethodTag {};
    template <auto A, auto B>
    static constexpr bool IsSame() {
        return std::is_same_v<MethodTag<A>, MethodTag<B>>;
    }
    template <auto Method>
    static HRESULT Run(Interface* target, Reader& in, Writer& out) {
        using Type = MethodType<decltype(Method)>;
        return Type::Run(Method, static_cast<typename Type::Class*>(target), in, out);
    }
};

// Table<I> is the table of interface I; each interface that crosses processes defines it.
template <typename Interface>
struct Table;

// The base of a proxy of one interface: the object's references and QueryInterface go to
// its manager, so that every interface of one remote object shares one identity.
template <typename Interface>
class Proxy : public Interface, public ProxyBase {
public:
    explicit Proxy(ProxyManager& manager) : m_manager(manager) {}

    IUnknown* AsInterface() override { return static_cast<Interface*>(this); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return m_manager.QueryInterface(iid, object);
    }
    ULONG AddRef() override { return m_manager.AddRef(); }
    ULONG Release() override { return m_manager.Release(); }

protected:
    template <auto Method, typename... A>
    HRESULT Forward(A&&... args) {
        return Table<Interface>::template Forward<Method>(m_manager, std::forward<A>(args)...);
    }

private:
    ProxyManager& m_manager;
};

// The marshaler of an interface from its table and its proxy class.
template <typename Interface, typename ProxyClass>
InterfaceMarshaler MarshalerOf() {
    InterfaceMarshaler marshaler;
    marshaler.iid = &Interface::kIid;
    marshaler.makeProxy = [](ProxyManager& manager) -> ProxyBase* {
        return new ProxyClass(manager);
    };
    marshaler.invoke = &Table<Interface>::Invoke;
    return marshaler;
}

}  // namespace vl::com
