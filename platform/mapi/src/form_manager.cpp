// IMAPIFormMgr and MAPIOpenFormMgr: forms resolved from the organization forms library and
// made ready on the workstation that asks.
#include "mapi/form_manager.h"

#include "com/ref_counted.h"
#include "form_installation.h"
#include "form_objects.h"
#include "form_store.h"
#include "mapi/address_book_seam.h"
#include "mapi/error_info.h"
#include "world/identity.h"
#include "world/world.h"

namespace vl::mapi {

namespace {

// The form of the class, or without an exact match the form of its nearest base class.
std::optional<InstalledForm> ResolveClass(std::string_view messageClass, bool exact) {
    forms::EnsureSchema();
    return world::World::Current().Read([&](world::Db& db) -> std::optional<InstalledForm> {
        std::string_view candidate = messageClass;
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
            InstallFormOnWorkstation(world::CurrentMachine(), description.messageClass);
            *ppResult = NewFormInfo(description);
            return S_OK;
        });
    }

    HRESULT CreateForm(ULONG_PTR ulUIParam, ULONG ulFlags, LPMAPIFORMINFO pfrminfoToActivate,
                       REFIID refiidToAsk, LPVOID* ppvObj) override {
        if (ppvObj)
            *ppvObj = nullptr;
        return m_error.Fail(MAPI_E_NO_SUPPORT, "Forms cannot be started yet.");
    }

    HRESULT OpenFormContainer(HFRMREG hfrmreg, LPUNKNOWN lpunk,
                              LPMAPIFORMCONTAINER* lppfcnt) override {
        return m_error.Guard([&] {
            if (!lppfcnt)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "No place for the container was given.");
            *lppfcnt = nullptr;
            std::string server = FormSessionServer(m_session.Get());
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
    auto identity = IdentityOf(session);
    if (!identity)
        throw MapiFailure(MAPI_E_END_OF_SESSION, "The session has been logged off.");
    return identity->server;
}

}  // namespace vl::mapi

HRESULT MAPIOpenFormMgr(LPMAPISESSION pSession, LPMAPIFORMMGR* ppmgr) {
    using namespace vl;
    if (!ppmgr)
        return MAPI_E_INVALID_PARAMETER;
    *ppmgr = nullptr;
    if (!pSession)
        return MAPI_E_INVALID_PARAMETER;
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
