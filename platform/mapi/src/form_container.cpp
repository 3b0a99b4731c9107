// IMAPIFormContainer of the organization forms library.
#include "form_installation.h"
#include "form_objects.h"

#include "com/ref_counted.h"
#include "mapi/error_info.h"

namespace vl::mapi {

namespace {

// Installs and removes forms of the organization library on behalf of one session. Both methods
// run inside the Guard of one ErrorInfo: they check the session, then their arguments, and pass
// the work on to the installation functions together with the session's home server. GetLastError
// reads from that same ErrorInfo, so it has to be asked of the container whose call failed.
class OrganizationFormContainer : public com::RefCounted<IMAPIFormContainer> {
public:
    explicit OrganizationFormContainer(com::Ptr<IMAPISession> session)
        : m_session(std::move(session)) {}

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT InstallForm(ULONG_PTR ulUIParam, ULONG ulFlags, LPCSTR szCfgPathName) override {
        return m_error.Guard([&] {
            // A session that has logged off is reported ahead of wrong flags or a missing path,
            // and before the library is touched.
            std::string server = FormSessionServer(m_session.Get());
            // Bits other than the overwrite flag are refused, not ignored.
            if (ulFlags & ~MAPIFORM_INSTALL_OVERWRITE)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "InstallForm takes no such flags.");
            if (!szCfgPathName || !*szCfgPathName)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "No form configuration file was given.");
            forms::InstallFormFromFile(szCfgPathName, (ulFlags & MAPIFORM_INSTALL_OVERWRITE) != 0,
                                       server);
            return S_OK;
        });
    }

    HRESULT RemoveForm(LPCSTR szMessageClass) override {
        return m_error.Guard([&] {
            std::string server = FormSessionServer(m_session.Get());
            if (!szMessageClass || !*szMessageClass)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No message class was given.");
            forms::RemoveFormFromLibrary(szMessageClass, server);
            return S_OK;
        });
    }

private:
    com::Ptr<IMAPISession> m_session;
    ErrorInfo m_error{kFormLibraryComponent};
};

}  // namespace

LPMAPIFORMCONTAINER NewOrganizationFormContainer(com::Ptr<IMAPISession> session) {
    return new OrganizationFormContainer(std::move(session));
}

}  // namespace vl::mapi
