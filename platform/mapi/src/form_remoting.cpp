// The tables of the form interfaces and of the message and session that cross with them.
// A message stays in the process that made it: the form's SetProps and ModifyRecipients reach
// that very object, so the site submits what the form wrote. A session travels by value: the
// other process opens a session of the same identity (its own logon, for the same account).
#include "form_remoting.h"

#include "com/interface_table.h"
#include "mapi/address_book_seam.h"
#include "mapi/form_interfaces.h"
#include "mapi/memory.h"
#include "mapi/property.h"
#include "property_codec.h"
#include "session_object.h"
#include "world/identity.h"
#include "world/text.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace vl::com {

namespace {

// Carries calls on forms, message sites and messages between processes. A proxy forwards each call
// through its interface's table, where an Arg per parameter type writes the argument, and a Slot
// on the receiving side rebuilds it, passes it to the real method and writes what comes back. Both
// ends must agree byte for byte, so each writer here has a reader in the same order. Counts travel
// apart from the arrays they belong to and are matched through the ArgContext.
// RegisterFormInterfaces has to run in a process before these interfaces can cross.
std::string CopyOf(LPCSTR text) {
    return text ? std::string(text) : std::string();
}

// Text in a buffer linked to parent.
LPSTR LinkedText(const std::string& text, void* parent) {
    // MAPIAllocateMore ties the copy to parent, so freeing parent frees the text with it and
    // nobody may free it alone. The size includes the closing zero. Null means that there was no
    // memory.
    void* copy = nullptr;
    if (MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), parent, &copy) != S_OK)
        return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return static_cast<LPSTR>(copy);
}

HRESULT WriteValues(Writer& w, const SPropValue* values, std::uint64_t count) {
    // All values are converted before the first byte is written, so a value that cannot travel
    // leaves no half-written list in the stream.
    std::vector<mapi::Property> properties;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto property = mapi::FromPropValue(values[i]);
        if (!property)
            return MAPI_E_INVALID_PARAMETER;
        properties.push_back(std::move(*property));
    }
    w.Bytes(mapi::EncodeProperties(properties));
    return S_OK;
}

// On success the array in *values is a MAPI buffer that the caller must free.
HRESULT ReadValues(Reader& r, ULONG* count, LPSPropValue* values) {
    auto bytes = r.Bytes();
    std::vector<mapi::Property> properties;
    // Bytes that do not decode are a fault of the conversation between the processes, not of the
    // call, and so become a ProtocolError instead of an HRESULT.
    try {
        properties = mapi::DecodeProperties(bytes);
    } catch (const std::exception&) {
        throw ProtocolError("property values that do not decode");
    }
    return mapi::ToPropValueArray(properties, count, values);
}

// A counted array in one buffer: a count, then that many elements. Each array type states its
// members, its elements' codec and what to call too many of them.
template <typename Array>
struct CountedArray;

// Tags are plain 32-bit numbers and need no conversion.
template <>
struct CountedArray<SPropTagArray> {
    using Element = ULONG;
    static constexpr const char* kTooMany = "too many property tags";
    // Returns a reference because WriteArray reads the count through it and NewArray sets it.
    static ULONG& Count(SPropTagArray& array) { return array.cValues; }
    static ULONG* Elements(SPropTagArray& array) { return array.aulPropTag; }
    static void WriteElement(Writer& w, ULONG tag) { w.U32(tag); }
    static ULONG ReadElement(Reader& r) { return r.U32(); }
};

template <>
struct CountedArray<SPropProblemArray> {
    using Element = SPropProblem;
    static constexpr const char* kTooMany = "too many property problems";
    static ULONG& Count(SPropProblemArray& array) { return array.cProblem; }
    static SPropProblem* Elements(SPropProblemArray& array) { return array.aProblem; }
    static void WriteElement(Writer& w, const SPropProblem& problem) {
        w.U32(problem.ulIndex);
        w.U32(problem.ulPropTag);
        // The code is signed; its 32 bits travel unsigned and are cast back in ReadElement.
        w.U32(static_cast<std::uint32_t>(problem.scode));
    }
    static SPropProblem ReadElement(Reader& r) {
        // Elements of a braced list are evaluated from left to right, so the three reads follow
        // the order of the writes. Function arguments would give no such order.
        return {r.U32(), r.U32(), static_cast<SCODE>(r.U32())};
    }
};

template <typename Array>
void WriteArray(Writer& w, Array& array) {
    using Traits = CountedArray<Array>;
    ULONG count = Traits::Count(array);
    // The count goes first, because ReadElements must know how many elements follow.
    w.U32(count);
    for (ULONG i = 0; i < count; ++i)
        Traits::WriteElement(w, Traits::Elements(array)[i]);
}

template <typename Array>
std::vector<typename CountedArray<Array>::Element> ReadElements(Reader& r) {
    using Traits = CountedArray<Array>;
    ULONG count = r.U32();
    // The count comes from the other process, so it is limited before memory is reserved for it:
    // 65536 elements pass, 65537 do not.
    if (count > 65536)
        throw ProtocolError(Traits::kTooMany);
    std::vector<typename Traits::Element> elements;
    elements.reserve(count);
    for (ULONG i = 0; i < count; ++i)
        elements.push_back(Traits::ReadElement(r));
    return elements;
}

// The array's buffer for the caller, which frees it.
template <typename Array>
HRESULT NewArray(const std::vector<typename CountedArray<Array>::Element>& elements,
                 Array** array) {
    using Traits = CountedArray<Array>;
    auto count = static_cast<ULONG>(elements.size());
    void* buffer = nullptr;
    // The array structure already has room for one element. Three tags need sizeof(SPropTagArray)
    // and two more; for none, the test keeps count - 1 from wrapping round to a huge size.
    auto size = static_cast<ULONG>(sizeof(Array) +
                                   sizeof(typename Traits::Element) * (count ? count - 1 : 0));
    if (MAPIAllocateBuffer(size, &buffer) != S_OK)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* made = static_cast<Array*>(buffer);
    Traits::Count(*made) = count;
    // The caller's pointer is set after count and elements are in place, so it does not show a
    // half-filled array.
    std::copy(elements.begin(), elements.end(), Traits::Elements(*made));
    *array = made;
    return S_OK;
}

// An out argument that is one buffer of the caller's, freed by the stub once it is written.
// The codec states the rest: Write(w, value, context), and Read(r, value, context), which
// reads what Write wrote and, where value is not null, makes the caller's buffer in *value.
template <typename T, typename Codec>
struct OutBuffer : OutPointer<T> {
    // Reads the answer on the calling side. A zero byte means that the method gave no buffer, and
    // the caller's pointer is left as it was. The codec runs even where value is null, since its
    // bytes must be taken from the stream before the next argument.
    static HRESULT Out(Reader& r, T** value, ArgContext& context) {
        if (!r.U8())
            return S_OK;
        return Codec::Read(r, value, context);
    }
    // The receiving side's place for the buffer. The real method allocates into value, Write sends
    // the contents, and the destructor frees them, also when an exception ends the call early.
    struct Slot {
        T* value = nullptr;
        bool wanted = false;
        Slot() = default;
        // A copy would free the same buffer twice.
        Slot(const Slot&) = delete;
        ~Slot() { MAPIFreeBuffer(value); }
        HRESULT Read(Reader& r, ArgContext&) {
            wanted = r.U8() != 0;
            return S_OK;
        }
        // A caller that passed null for the out argument has null reach the real method too, which
        // can then skip the work or refuse.
        T** Pass() { return wanted ? &value : nullptr; }
        HRESULT Write(Writer& w, ArgContext& context) {
            // The byte tells Out whether contents follow. A method that failed without making a
            // buffer costs just this zero.
            w.U8(value ? 1 : 0);
            return value ? Codec::Write(w, *value, context) : S_OK;
        }
    };
};

template <typename Array>
struct ArrayCodec {
    static HRESULT Write(Writer& w, Array& array, ArgContext&) {
        WriteArray(w, array);
        return S_OK;
    }
    static HRESULT Read(Reader& r, Array** value, ArgContext&) {
        // The elements are read before value is tested, so an unwanted array still leaves the
        // stream at the next argument.
        auto elements = ReadElements<Array>(r);
        return value ? NewArray(elements, value) : S_OK;
    }
};

// The record of a failure, copied into one buffer of the caller's.
struct ErrorCodec {
    static HRESULT Write(Writer& w, const MAPIERROR& error, ArgContext&) {
        w.U32(error.ulVersion);
        // A null text travels as an empty one and arrives as an empty string, not as null.
        w.Text(CopyOf(error.lpszError));
        w.Text(CopyOf(error.lpszComponent));
        w.U32(error.ulLowLevelError);
        w.U32(error.ulContext);
        return S_OK;
    }
    static HRESULT Read(Reader& r, MAPIERROR** value, ArgContext&) {
        // All five fields are taken out in the order Write used before the test for null, so the
        // stream is in the right place in either case.
        ULONG version = r.U32();
        std::string error = r.Text();
        std::string component = r.Text();
        ULONG lowLevel = r.U32();
        ULONG context = r.U32();
        if (!value)
            return S_OK;
        void* buffer = nullptr;
        if (MAPIAllocateBuffer(sizeof(MAPIERROR), &buffer) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        // Both texts are linked to the record, so the caller releases everything with one
        // MAPIFreeBuffer. A text for which there was no memory is left null, and the record is
        // still given.
        auto* record = static_cast<MAPIERROR*>(buffer);
        *record = {version, LinkedText(error, buffer), LinkedText(component, buffer), lowLevel,
                   context};
        *value = record;
        return S_OK;
    }
};

// The values coming out; their count is the out argument before them.
struct ValuesCodec {
    static HRESULT Write(Writer& w, const SPropValue& values, ArgContext& context) {
        // A pointer to the first value says nothing about how many there are. lastCount holds the
        // number that went by just before, such as *lpcValues of GetProps.
        return WriteValues(w, &values, context.lastCount);
    }
    static HRESULT Read(Reader& r, SPropValue** value, ArgContext&) {
        // This count is dropped: the caller gets the number through the count argument's own Arg.
        ULONG count = 0;
        LPSPropValue values = nullptr;
        HRESULT hr = ReadValues(r, &count, &values);
        // The array is built in any case, because ReadValues does decoding and building in one
        // step, and is freed at once if nobody wants it.
        if (value)
            *value = values;
        else
            MAPIFreeBuffer(values);
        return hr;
    }
};

}  // namespace

// These four types are buffers that a method makes for its caller. They share OutBuffer for
// presence and freeing and differ in the codec for the contents.
template <>
struct Arg<MAPIERROR**> : OutBuffer<MAPIERROR, ErrorCodec> {};
template <>
struct Arg<SPropTagArray**> : OutBuffer<SPropTagArray, ArrayCodec<SPropTagArray>> {};
template <>
struct Arg<SPropProblemArray**> : OutBuffer<SPropProblemArray, ArrayCodec<SPropProblemArray>> {};
// Works just for methods whose count argument stands directly before the array, as in GetProps.
template <>
struct Arg<SPropValue**> : OutBuffer<SPropValue, ValuesCodec> {};

// Position rectangles do not cross processes: the forms are given none.
template <>
struct Arg<const RECT*> {
    static void Clear(const RECT*) {}
    static HRESULT In(Writer& w, const RECT* value, ArgContext&) {
        // A rectangle makes the call fail on the calling side, before its bytes are written,
        // instead of being dropped in silence.
        if (value)
            return E_INVALIDARG;
        // The zero stands for null, and the slot's Read expects it.
        w.U8(0);
        return S_OK;
    }
    static HRESULT Out(Reader&, const RECT*, ArgContext&) { return S_OK; }
    struct Slot {
        HRESULT Read(Reader& r, ArgContext&) {
            // In does not write anything but zero, so another value means that the two sides are
            // out of step.
            if (r.U8() != 0)
                throw ProtocolError("a position rectangle");
            return S_OK;
        }
        const RECT* Pass() { return nullptr; }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

template <>
struct Arg<SPropTagArray*> {
    static void Clear(SPropTagArray*) {}
    static HRESULT In(Writer& w, SPropTagArray* value, ArgContext&) {
        // Null and an empty array are kept apart: null is a zero byte, an empty array is a one
        // followed by the count 0. For GetProps, null asks for all properties.
        w.U8(value ? 1 : 0);
        if (value)
            WriteArray(w, *value);
        return S_OK;
    }
    static HRESULT Out(Reader&, SPropTagArray*, ArgContext&) { return S_OK; }
    struct Slot {
        std::vector<ULONG> storage;  // the count, then the tags
        HRESULT Read(Reader& r, ArgContext&) {
            if (!r.U8())
                return S_OK;
            auto tags = ReadElements<SPropTagArray>(r);
            // Builds the layout of SPropTagArray from plain numbers: two tags a and b are stored
            // as 2, a, b. An empty array still stores its count, so storage is empty for null
            // alone and Pass can tell them apart.
            storage.push_back(static_cast<ULONG>(tags.size()));
            storage.insert(storage.end(), tags.begin(), tags.end());
            return S_OK;
        }
        SPropTagArray* Pass() {
            // The pointer leads into storage, so the slot must outlive the call and storage must
            // not grow after this.
            return storage.empty() ? nullptr : reinterpret_cast<SPropTagArray*>(storage.data());
        }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

// The values going in; their count is the argument before them.
template <>
struct Arg<SPropValue*> {
    static void Clear(SPropValue*) {}
    static HRESULT In(Writer& w, SPropValue* value, ArgContext& context) {
        w.U8(value ? 1 : 0);
        // The number of values is not in the pointer; it is the argument written just before,
        // cValues in SetProps.
        return value ? WriteValues(w, value, context.lastCount) : S_OK;
    }
    static HRESULT Out(Reader&, SPropValue*, ArgContext&) { return S_OK; }
    struct Slot {
        LPSPropValue value = nullptr;
        Slot() = default;
        Slot(const Slot&) = delete;
        // Frees the rebuilt array after the call; it also runs when Read throws over a wrong
        // count.
        ~Slot() { MAPIFreeBuffer(value); }
        HRESULT Read(Reader& r, ArgContext& context) {
            if (!r.U8())
                return S_OK;
            ULONG count = 0;
            HRESULT hr = ReadValues(r, &count, &value);
            // The method gets the count and the array as two arguments. If cValues said 3 while
            // two values arrived, it would read past the end, so the two numbers must agree.
            if (SUCCEEDED(hr) && count != context.lastCount)
                throw ProtocolError("a count that is not the values'");
            return hr;
        }
        LPSPropValue Pass() { return value; }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

// A recipient list going in; it stays the caller's.
template <>
struct Arg<ADRLIST*> {
    static void Clear(ADRLIST*) {}
    // Each entry is written as a property list of its own, which carries its own number of values.
    // The first entry that cannot be converted ends the writing, and its code becomes the result.
    static HRESULT In(Writer& w, ADRLIST* value, ArgContext&) {
        w.U8(value ? 1 : 0);
        if (!value)
            return S_OK;
        w.U32(value->cEntries);
        for (ULONG i = 0; i < value->cEntries; ++i) {
            const ADRENTRY& entry = value->aEntries[i];
            HRESULT hr = WriteValues(w, entry.rgPropVals, entry.cValues);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    static HRESULT Out(Reader&, ADRLIST*, ArgContext&) { return S_OK; }
    struct Slot {
        ADRLIST* value = nullptr;
        Slot() = default;
        Slot(const Slot&) = delete;
        // The value arrays of the entries are separate buffers, not linked to the list, so they
        // are freed one by one before the list itself.
        ~Slot() {
            if (!value)
                return;
            for (ULONG i = 0; i < value->cEntries; ++i)
                MAPIFreeBuffer(value->aEntries[i].rgPropVals);
            MAPIFreeBuffer(value);
        }
        HRESULT Read(Reader& r, ArgContext&) {
            if (!r.U8())
                return S_OK;
            ULONG count = r.U32();
            // The same limit as for tags and problems, checked before CbNewADRLIST turns the count
            // into a size.
            if (count > 65536)
                throw ProtocolError("too many recipients");
            void* buffer = nullptr;
            if (MAPIAllocateBuffer(CbNewADRLIST(count), &buffer) != S_OK)
                return MAPI_E_NOT_ENOUGH_MEMORY;
            value = static_cast<ADRLIST*>(buffer);
            // Buffer memory holds no useful values at first. The count starts at 0 and grows with
            // the entries, so the destructor does not touch a pointer that was not set yet.
            value->cEntries = 0;
            for (ULONG i = 0; i < count; ++i) {
                ADRENTRY& entry = value->aEntries[i];
                // Cleared first, so that the destructor finds null in the entry if its values
                // could not be read.
                entry = {};
                HRESULT hr = ReadValues(r, &entry.cValues, &entry.rgPropVals);
                // Raised before the result is tested, which puts the entry just read into the
                // destructor's care even if it failed. With five recipients and a failure at the
                // third, three are freed.
                value->cEntries = i + 1;
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        }
        ADRLIST* Pass() { return value; }
        HRESULT Write(Writer&, ArgContext&) { return S_OK; }
    };
};

// A method can be forwarded only if it is listed in its interface's table. A new method therefore
// needs an entry here, an override in the proxy and an Arg for each of its parameter types.
template <>
struct Table<IPersistMessage>
    : InterfaceTable<IPersistMessage, &IPersistMessage::GetLastError, &IPersistMessage::GetClassID,
                     &IPersistMessage::IsDirty, &IPersistMessage::InitNew, &IPersistMessage::Load,
                     &IPersistMessage::Save, &IPersistMessage::SaveCompleted,
                     &IPersistMessage::HandsOffMessage> {};

template <>
struct Table<IMAPIForm>
    : InterfaceTable<IMAPIForm, &IMAPIForm::GetLastError, &IMAPIForm::SetViewContext,
                     &IMAPIForm::GetViewContext, &IMAPIForm::ShutdownForm, &IMAPIForm::DoVerb,
                     &IMAPIForm::Advise, &IMAPIForm::Unadvise> {};

// The form calls these methods from its own process, so the calls run back towards the one that
// started the form.
template <>
struct Table<IMAPIMessageSite>
    : InterfaceTable<IMAPIMessageSite, &IMAPIMessageSite::GetLastError,
                     &IMAPIMessageSite::GetSession, &IMAPIMessageSite::NewMessage,
                     &IMAPIMessageSite::DeleteMessage, &IMAPIMessageSite::SubmitMessage> {};

template <>
struct Table<IMAPIViewContext> : InterfaceTable<IMAPIViewContext, &IMAPIViewContext::GetLastError> {
};

template <>
struct Table<IMAPIViewAdviseSink>
    : InterfaceTable<IMAPIViewAdviseSink, &IMAPIViewAdviseSink::OnShutdown,
                     &IMAPIViewAdviseSink::OnNewMessage, &IMAPIViewAdviseSink::OnSubmitted> {};

// Opening properties as objects and the recipient table stay in the message's own process.
template <>
struct Table<IMessage>
    : InterfaceTable<IMessage, &IMessage::GetLastError, &IMessage::SaveChanges, &IMessage::GetProps,
                     &IMessage::GetPropList, &IMessage::SetProps, &IMessage::DeleteProps,
                     &IMessage::ModifyRecipients, &IMessage::SubmitMessage,
                     &IMessage::SetReadFlag> {};

namespace {

// Stands in for the form in the process that opened it. The site and the message passed along are
// interfaces too and cross by the marshalers registered below, so the form receives proxies for
// them.
class PersistMessageProxy : public Proxy<IPersistMessage> {
public:
    using Proxy::Proxy;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return Forward<&IPersistMessage::GetLastError>(hResult, ulFlags, lppMAPIError);
    }
    HRESULT GetClassID(LPCLSID lpClassID) override {
        return Forward<&IPersistMessage::GetClassID>(lpClassID);
    }
    HRESULT IsDirty() override { return Forward<&IPersistMessage::IsDirty>(); }
    HRESULT InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) override {
        return Forward<&IPersistMessage::InitNew>(pMessageSite, pMessage);
    }
    HRESULT Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG ulMessageStatus,
                 ULONG ulMessageFlags) override {
        return Forward<&IPersistMessage::Load>(pMessageSite, pMessage, ulMessageStatus,
                                               ulMessageFlags);
    }
    HRESULT Save(LPMESSAGE pMessage, ULONG fSameAsLoad) override {
        return Forward<&IPersistMessage::Save>(pMessage, fSameAsLoad);
    }
    HRESULT SaveCompleted(LPMESSAGE pMessage) override {
        return Forward<&IPersistMessage::SaveCompleted>(pMessage);
    }
    HRESULT HandsOffMessage() override { return Forward<&IPersistMessage::HandsOffMessage>(); }
};

class FormProxy : public Proxy<IMAPIForm> {
public:
    using Proxy::Proxy;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return Forward<&IMAPIForm::GetLastError>(hResult, ulFlags, lppMAPIError);
    }
    HRESULT SetViewContext(LPMAPIVIEWCONTEXT pViewContext) override {
        return Forward<&IMAPIForm::SetViewContext>(pViewContext);
    }
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT* ppViewContext) override {
        return Forward<&IMAPIForm::GetViewContext>(ppViewContext);
    }
    HRESULT ShutdownForm(ULONG ulSaveOptions) override {
        return Forward<&IMAPIForm::ShutdownForm>(ulSaveOptions);
    }
    // A position rectangle other than null makes this call fail with E_INVALIDARG, as its Arg does
    // not let one cross.
    HRESULT DoVerb(LONG iVerb, LPMAPIVIEWCONTEXT lpViewContext, ULONG_PTR hwndParent,
                   LPCRECT lprcPosRect) override {
        return Forward<&IMAPIForm::DoVerb>(iVerb, lpViewContext, hwndParent, lprcPosRect);
    }
    // The sink travels the other way: the form keeps a ViewAdviseSinkProxy and through it reports
    // back to the viewer's process.
    HRESULT Advise(LPMAPIVIEWADVISESINK pAdvise, ULONG_PTR* pulConnection) override {
        return Forward<&IMAPIForm::Advise>(pAdvise, pulConnection);
    }
    HRESULT Unadvise(ULONG_PTR ulConnection) override {
        return Forward<&IMAPIForm::Unadvise>(ulConnection);
    }
};

// Used in the form's process for the site that opened it.
class MessageSiteProxy : public Proxy<IMAPIMessageSite> {
public:
    using Proxy::Proxy;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return Forward<&IMAPIMessageSite::GetLastError>(hResult, ulFlags, lppMAPIError);
    }
    // The session given back is not a proxy but a new session of the same identity, made in the
    // form's process by ReadSession.
    HRESULT GetSession(LPMAPISESSION* ppSession) override {
        return Forward<&IMAPIMessageSite::GetSession>(ppSession);
    }
    HRESULT NewMessage(ULONG fComposeInFolder, LPMAPIFOLDER pFolderFocus,
                       LPPERSISTMESSAGE pPersistMessage, LPMESSAGE* ppMessage,
                       LPMAPIMESSAGESITE* ppMessageSite,
                       LPMAPIVIEWCONTEXT* ppViewContext) override {
        return Forward<&IMAPIMessageSite::NewMessage>(fComposeInFolder, pFolderFocus,
                                                      pPersistMessage, ppMessage, ppMessageSite,
                                                      ppViewContext);
    }
    // Subject to the same rule as DoVerb: the rectangle has to be null.
    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT pViewContext, LPCRECT prcPosRect) override {
        return Forward<&IMAPIMessageSite::DeleteMessage>(pViewContext, prcPosRect);
    }
    HRESULT SubmitMessage(ULONG ulFlags) override {
        return Forward<&IMAPIMessageSite::SubmitMessage>(ulFlags);
    }
};

class ViewContextProxy : public Proxy<IMAPIViewContext> {
public:
    using Proxy::Proxy;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return Forward<&IMAPIViewContext::GetLastError>(hResult, ulFlags, lppMAPIError);
    }
};

class ViewAdviseSinkProxy : public Proxy<IMAPIViewAdviseSink> {
public:
    using Proxy::Proxy;
    HRESULT OnShutdown() override { return Forward<&IMAPIViewAdviseSink::OnShutdown>(); }
    HRESULT OnNewMessage() override { return Forward<&IMAPIViewAdviseSink::OnNewMessage>(); }
    HRESULT OnSubmitted() override { return Forward<&IMAPIViewAdviseSink::OnSubmitted>(); }
};

// Reads and writes of the form land in the original message. Two methods are answered here without
// a call to the other side, since IMessage's table leaves them out.
class MessageProxy : public Proxy<IMessage> {
public:
    using Proxy::Proxy;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return Forward<&IMessage::GetLastError>(hResult, ulFlags, lppMAPIError);
    }
    HRESULT SaveChanges(ULONG ulFlags) override { return Forward<&IMessage::SaveChanges>(ulFlags); }
    // The order of the last two parameters matters: the count must have gone by when the values
    // are written.
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        return Forward<&IMessage::GetProps>(lpPropTagArray, ulFlags, lpcValues, lppPropArray);
    }
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        return Forward<&IMessage::GetPropList>(ulFlags, lppPropTagArray);
    }
    // The out pointer is cleared although the call fails, so a caller that does not look at the
    // result finds null and not a stray address.
    HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* lppUnk) override {
        if (lppUnk)
            *lppUnk = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    // Here the count goes in ahead of the array, and the receiving slot compares it with the
    // number of values that arrived.
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        return Forward<&IMessage::SetProps>(cValues, lpPropArray, lppProblems);
    }
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return Forward<&IMessage::DeleteProps>(lpPropTagArray, lppProblems);
    }
    HRESULT GetRecipientTable(ULONG, LPMAPITABLE* lppTable) override {
        if (lppTable)
            *lppTable = nullptr;
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT ModifyRecipients(ULONG ulFlags, LPADRLIST lpMods) override {
        return Forward<&IMessage::ModifyRecipients>(ulFlags, lpMods);
    }
    HRESULT SubmitMessage(ULONG ulFlags) override {
        return Forward<&IMessage::SubmitMessage>(ulFlags);
    }
    HRESULT SetReadFlag(ULONG ulFlags) override { return Forward<&IMessage::SetReadFlag>(ulFlags); }
};

// A session goes as its identity; the receiving process logs on anew, as the same account
// only: a session never lends its mailbox to another account.
HRESULT WriteSession(IUnknown* object, Writer& out) {
    // The identity is looked up at the moment the session crosses. One that has logged off by then
    // fails with nothing written.
    auto identity = mapi::IdentityOf(static_cast<IMAPISession*>(object));
    if (!identity)
        return MAPI_E_END_OF_SESSION;
    // The five texts carry no names, so ReadSession must take them in exactly this order.
    out.Text(identity->profile);
    out.Text(identity->mailboxDn);
    out.Text(identity->displayName);
    out.Text(identity->account);
    out.Text(identity->server);
    return S_OK;
}

HRESULT ReadSession(Reader& in, void** object) {
    mapi::SessionIdentity identity;
    identity.profile = in.Text();
    identity.mailboxDn = in.Text();
    identity.displayName = in.Text();
    identity.account = in.Text();
    identity.server = in.Text();
    // Compared without regard to case, and after all five texts have left the stream. For another
    // account no session is made and *object is not set.
    if (world::FoldCase(identity.account) != world::FoldCase(world::CurrentAccount()))
        return MAPI_E_LOGON_FAILED;
    *object = mapi::NewSession(std::move(identity), false);
    return S_OK;
}

}  // namespace

}  // namespace vl::com

namespace vl::mapi {

void RegisterFormInterfaces() {
    static std::once_flag once;
    // Several managers and threads may ask for the registration; call_once lets one of them do it
    // and makes the others wait until it is complete.
    std::call_once(once, [] {
        using namespace com;
        // MarshalerOf joins an interface to the proxy class for the calling side; the table of the
        // interface is found by its type.
        RegisterInterface(MarshalerOf<IPersistMessage, PersistMessageProxy>());
        RegisterInterface(MarshalerOf<IMAPIForm, FormProxy>());
        RegisterInterface(MarshalerOf<IMAPIMessageSite, MessageSiteProxy>());
        RegisterInterface(MarshalerOf<IMAPIViewContext, ViewContextProxy>());
        RegisterInterface(MarshalerOf<IMAPIViewAdviseSink, ViewAdviseSinkProxy>());
        RegisterInterface(MarshalerOf<IMessage, MessageProxy>());
        // A session has neither proxy nor table: it is passed as a value, so just its identifier
        // and the two functions that write and read it are set.
        InterfaceMarshaler session;
        session.iid = &IID_IMAPISession;
        session.writeValue = &WriteSession;
        session.readValue = &ReadSession;
        RegisterInterface(session);
    });
}

}  // namespace vl::mapi
