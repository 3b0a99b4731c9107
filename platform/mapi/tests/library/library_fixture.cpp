// A library that uses the messaging stand-in the way the product's libraries do: it logs on,
// allocates and frees buffers and releases interfaces for the program that loaded it, with that
// program's messaging system (initialised by the program, not by the library).
#include "mapi/mapi.h"

namespace {

constexpr ULONG kLogonFlags = MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION;

}  // namespace

extern "C" HRESULT FixtureLogOn(LPSTR profile, LPMAPISESSION* session) {
    return MAPILogonEx(0, profile, nullptr, kLogonFlags, session);
}

extern "C" HRESULT FixtureIdentity(LPMAPISESSION session, ULONG* size, LPENTRYID* identity) {
    return session->QueryIdentity(size, identity);
}

extern "C" ULONG FixtureRelease(LPUNKNOWN object) {
    return object->Release();
}

// A buffer with a linked one, whose address it holds.
extern "C" SCODE FixtureAllocate(LPVOID* buffer) {
    if (SCODE sc = MAPIAllocateBuffer(sizeof(LPVOID), buffer))
        return sc;
    return MAPIAllocateMore(32, *buffer, static_cast<LPVOID*>(*buffer));
}

extern "C" ULONG FixtureFree(LPVOID buffer) {
    return MAPIFreeBuffer(buffer);
}
