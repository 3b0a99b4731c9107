// IMAPIFormMgr and MAPIOpenFormMgr: forms resolved from the organization forms library and
// made ready on the workstation that asks.
#include "mapi/form_manager.h"

#include "com/class_factory.h"
#include "com/ref_counted.h"
#include "form_installation.h"
#include "form_objects.h"
#include "form_remoting.h"
#include "form_store.h"
#include "mapi/address_book_seam.h"
#include "mapi/error_info.h"
#include "mapi/memory.h"
#include "world/identity.h"
#include "world/world.h"

#include <cstdio>

namespace vl::mapi {

namespace {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" as the forms library keeps it.
std::optional<CLSID> ParseClsid(const std::string& text) {
    // One part for Data1, one each for Data2 and Data3, and eight for the single bytes of Data4,
    // which makes 11.
    unsigned int parts[11] = {};
    int used = 0;
    // sscanf does not count %n in its result. It is reached only after the closing brace matched,
    // so a missing brace leaves used at 0 and text after the brace leaves it short of the size;
    // both fail the comparison.
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8],
                    &parts[9], &parts[10], &used) != 11 ||
        static_cast<std::size_t>(used) != text.size())
        return std::nullopt;
    CLSID clsid{
        parts[0], static_cast<std::uint16_t>(parts[1]), static_cast<std::uint16_t>(parts[2]), {}};
    // The bytes of Data4 start at parts[3]: two from the fourth group, then six from the last.
    for (int i = 0; i < 8; ++i)
        clsid.Data4[i] = static_cast<std::uint8_t>(parts[3 + i]);
    return clsid;
}

std::string MessageClassOf(IMAPIFormInfo* info) {
    // The macro makes a structure with room for one tag, laid out like SPropTagArray, hence the
    // cast in the call below.
    SizedSPropTagArray(1, tags) = {1, {PR_MESSAGE_CLASS}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    HRESULT hr = info->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
    std::string messageClass;
    // GetProps reports a property it cannot give under a tag of the error type and with a warning
    // instead of S_OK, so result and tag are both tested before the string is read.
    if (hr == S_OK && count == 1 && values[0].ulPropTag == PR_MESSAGE_CLASS &&
        values[0].Value.lpszA)
        messageClass = values[0].Value.lpszA;
    // The text has been copied by now, and freeing comes before the throw so that the failure path
    // frees the buffer as well.
    MAPIFreeBuffer(values);
    if (messageClass.empty())
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The form information names no message class.");
    return messageClass;
}

// The form of the class, or without an exact match the form of its nearest base class.
std::optional<InstalledForm> ResolveClass(std::string_view messageClass, bool exact) {
    forms::EnsureSchema();
    return world::World::Current().Read([&](world::Db& db) -> std::optional<InstalledForm> {
        std::string_view candidate = messageClass;
        // Cuts one part off the end at a time: "IPM.Note.Order.Large" is followed by
        // "IPM.Note.Order", "IPM.Note" and "IPM", and the first with a form wins. With exact set,
        // the loop ends after the full name.
        while (true) {
            if (auto form = forms::Find(db, candidate))
                return form;
            std::size_t dot = candidate.rfind('.');
            if (exact || dot == std::string_view::npos)
                return std::nullopt;
            candidate = candidate.substr(0, dot);
        }
    });
}

// Holds the session it was opened for and asks it for its server anew in each operation, so a
// logoff after the manager was made is still noticed. Failures are thrown inside Guard, and
// GetLastError reads from the same ErrorInfo.
class FormManager : public com::RefCounted<IMAPIFormMgr> {
public:
    explicit FormManager(com::Ptr<IMAPISession> session) : m_session(std::move(session)) {}

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT ResolveMessageClass(LPCSTR szMsgClass, ULONG ulFlags, LPMAPIFOLDER pFolderFocus,
                                LPMAPIFORMINFO* ppResult) override {
        return m_error.Guard([&] {
            if (!ppResult)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the form was given.");
            *ppResult = nullptr;
            // Called for its check alone: it throws once the session has logged off. The server's
            // name is not needed here.
            FormSessionServer(m_session.Get());
            if (ulFlags & ~MAPIFORM_EXACTMATCH)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "ResolveMessageClass takes no such flags.");
            if (!szMsgClass || !*szMsgClass)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No message class was given.");
            auto form = ResolveClass(szMsgClass, (ulFlags & MAPIFORM_EXACTMATCH) != 0);
            if (!form)
                throw MapiFailure(MAPI_E_NOT_FOUND, "No form of the class " +
                                                        std::string(szMsgClass) +
                                                        " is in the organization forms library.");
            const FormDescription& description = form->configuration.description;
            // The class installed is that of the form found, not the one asked for: a request for
            // "IPM.Note.Order.Large" may end with "IPM.Note.Order". The result is made after this,
            // so a failed installation leaves the caller's pointer null.
            InstallFormOnWorkstation(world::CurrentMachine(), description.messageClass);
            *ppResult = NewFormInfo(description);
            return S_OK;
        });
    }

    HRESULT CreateForm(ULONG_PTR ulUIParam, ULONG ulFlags, LPMAPIFORMINFO pfrminfoToActivate,
                       REFIID refiidToAsk, LPVOID* ppvObj) override {
        return m_error.Guard([&] {
            if (!ppvObj)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the form was given.");
            *ppvObj = nullptr;
            std::string server = FormSessionServer(m_session.Get());
            if (ulFlags & ~MAPI_DIALOG)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "CreateForm takes no such flags.");
            if (!pfrminfoToActivate)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No form was given.");
            // The class is read through GetProps, so the information need not be an object of this
            // manager.
            std::string messageClass = MessageClassOf(pfrminfoToActivate);
            forms::EnsureSchema();
            // No class is involved in the rule, so the server stands as the subject too. The rule
            // is checked before anything is installed or started.
            world::World::Current().Write(
                [&](world::Db& db) { forms::CheckFormFault(db, "CreateForm", server, server); });
            // The form may have changed in the library since it was resolved.
            WorkstationForm installed =
                InstallFormOnWorkstation(world::CurrentMachine(), messageClass);
            // The identifier comes from what was just installed, not from the caller's form
            // information, which may be older.
            auto clsid = ParseClsid(installed.clsid);
            if (!clsid)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The form's class identifier " +
                                                                installed.clsid + " is not one.");
            // The proxies and tables must be known before the program hands over its first
            // interface. Repeated calls do no harm, as the registration runs once per process.
            RegisterFormInterfaces();
            com::Ptr<IClassFactory> factory;
            // CLSCTX_LOCAL_SERVER asks for the form's program as a process of its own, so the
            // calls that follow cross between processes.
            HRESULT hr = CoGetClassObject(*clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                          reinterpret_cast<void**>(factory.Out()));
            if (FAILED(hr))
                throw MapiFailure(hr, "The form's program could not be started.");
            hr = factory->CreateInstance(nullptr, refiidToAsk, ppvObj);
            // The pointer is cleared again because the factory was given the caller's own place to
            // write to.
            if (FAILED(hr)) {
                *ppvObj = nullptr;
                throw MapiFailure(hr, "The form's program gave no form.");
            }
            return S_OK;
        });
    }

    HRESULT OpenFormContainer(HFRMREG hfrmreg, LPUNKNOWN lpunk,
                              LPMAPIFORMCONTAINER* lppfcnt) override {
        return m_error.Guard([&] {
            if (!lppfcnt)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "No place for the container was given.");
            *lppfcnt = nullptr;
            std::string server = FormSessionServer(m_session.Get());
            // Other registries and an outer object are refused before any fault rule is looked up.
            if (hfrmreg != HFRMREG_ENTERPRISE || lpunk)
                throw MapiFailure(MAPI_E_NO_SUPPORT,
                                  "Only the organization forms library can be opened.");
            forms::EnsureSchema();
            world::World::Current().Write([&](world::Db& db) {
                forms::CheckFormFault(db, "OpenFormContainer", server, server);
            });
            *lppfcnt = NewOrganizationFormContainer(m_session);
            return S_OK;
        });
    }

private:
    com::Ptr<IMAPISession> m_session;
    ErrorInfo m_error{kFormManagerComponent};
};

}  // namespace

std::string FormSessionServer(IMAPISession* session) {
    // No identity means that the session is logged off. Callers rely on this throw as their
    // session check, even where they drop the result.
    auto identity = IdentityOf(session);
    if (!identity)
        throw MapiFailure(MAPI_E_END_OF_SESSION, "The session has been logged off.");
    return identity->server;
}

}  // namespace vl::mapi

// There is no manager yet whose ErrorInfo could hold a failure, so exceptions are turned into
// plain codes here instead of in a Guard.
HRESULT MAPIOpenFormMgr(LPMAPISESSION pSession, LPMAPIFORMMGR* ppmgr) {
    using namespace vl;
    // Comes ahead of the argument checks, so a process that has called this function can pass form
    // interfaces on, whatever the call returned.
    mapi::RegisterFormInterfaces();
    if (!ppmgr)
        return MAPI_E_INVALID_PARAMETER;
    *ppmgr = nullptr;
    if (!pSession)
        return MAPI_E_INVALID_PARAMETER;
    // The handlers are tried in order, so the general one stands last. In each of these failures
    // the caller's pointer has already been set to null.
    try {
        std::string server = mapi::FormSessionServer(pSession);
        mapi::forms::EnsureSchema();
        world::World::Current().Write([&](world::Db& db) {
            mapi::forms::CheckFormFault(db, "MAPIOpenFormMgr", server, server);
        });
    } catch (const mapi::MapiFailure& failure) {
        return failure.Code();
    } catch (const world::WorldBusy&) {
        return MAPI_E_BUSY;
    } catch (const std::exception&) {
        return MAPI_E_CALL_FAILED;
    }
    *ppmgr = new mapi::FormManager(com::Ptr<IMAPISession>::Share(pSession));
    return S_OK;
}
