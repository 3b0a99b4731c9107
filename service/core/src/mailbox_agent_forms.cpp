// The mailbox agent's work in the organization forms library: installing a form from a
// configuration file written for the purpose, and removing a form by its class.
#include "service/mailbox_agent.h"

#include <library/environment.h>
#include <library/error_text.h>
#include <mfc/file_exception.h>
#include <mfc/stdio_file.h>

namespace vl::service {

namespace {

// A file that is not there counts as deleted. The file only hands the form to the form
// manager, so a failed deletion does not change the outcome of an installation.
void RemoveConfigurationFile(const std::string& path) {
    library::CEnvironment().RemoveFile(path);
}

}  // namespace

// A success code with an empty pointer also counts as failure, so after true the caller can
// dereference the manager without a test of its own. The session must be valid on entry;
// RemoveForm and InstallForm both check it first.
bool CMailboxAgent::OpenFormManager(com::Ptr<IMAPIFormMgr>& manager) {
    HRESULT hr = MAPIOpenFormMgr(m_session.Get(), manager.Out());
    if (FAILED(hr) || !manager) {
        manager.Reset();
        return Failure("Could not open the form manager.", hr);
    }
    return true;
}

// HFRMREG_ENTERPRISE selects the organization forms library rather than a personal or folder one.
// The manager goes to Failure too, being the object on which the call failed.
bool CMailboxAgent::OpenFormContainer(IMAPIFormMgr* manager,
                                      com::Ptr<IMAPIFormContainer>& container) {
    HRESULT hr = manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, container.Out());
    if (FAILED(hr) || !container) {
        container.Reset();
        return Failure("Could not open the organization forms folder.", hr, manager);
    }
    return true;
}

bool CMailboxAgent::RemoveForm(const std::string& messageClass) {
    const char* attempt = "An attempt was made to remove a form ";
    if (messageClass.empty())
        return Misuse(attempt, "without a valid message class.\n\n");
    if (!m_session) {
        SetErrorText(std::string(attempt) + "without a valid MAPI session.");
        return false;
    }
    SetErrorText("");
    com::Ptr<IMAPIFormMgr> manager;
    if (!OpenFormManager(manager))
        return false;
    Checkpoint();
    com::Ptr<IMAPIFormContainer> container;
    if (!OpenFormContainer(manager.Get(), container))
        return false;
    Checkpoint();
    HRESULT hr = container->RemoveForm(messageClass.c_str());
    // A class that is not installed counts as removed, so repeating a removal still returns true.
    if (FAILED(hr) && hr != MAPI_E_NOT_FOUND)
        return Failure("Could not remove the form: " + messageClass, hr, container.Get());
    Checkpoint();
    return true;
}

bool CMailboxAgent::InstallForm(const FormInfo* form) {
    const char* attempt = "An attempt to install a form was made ";
    if (!form)
        return Misuse(attempt, "without valid form information.\n\n");
    if (!m_session)
        return Misuse(attempt, "without a valid MAPI session.\n\n");

    Checkpoint();
    if (!WriteConfigurationFile(*form))
        return false;

    // From here the configuration file exists on disk. The steps are nested instead of returning
    // early, so that a failure in any of them still reaches the deletion at the end.
    bool installed = false;
    com::Ptr<IMAPIFormMgr> manager;
    com::Ptr<IMAPIFormContainer> container;
    Checkpoint();
    if (OpenFormManager(manager)) {
        Checkpoint();
        if (OpenFormContainer(manager.Get(), container)) {
            Checkpoint();
            // The overwrite flag lets a form that is already installed be replaced, so an update
            // needs no RemoveForm beforehand.
            HRESULT hr = container->InstallForm(0, MAPIFORM_INSTALL_OVERWRITE,
                                                form->configurationPath.c_str());
            if (FAILED(hr))
                Failure("Could not install the form: " + form->displayName +
                            " in the organization forms folder.",
                        hr, container.Get());
            else
                installed = true;
        }
    }
    RemoveConfigurationFile(form->configurationPath);
    return installed;
}

bool CMailboxAgent::WriteConfigurationFile(const FormInfo& form) {
    const std::string& path = form.configurationPath;
    // Each failure path goes through here, so a partly written file does not stay behind for a
    // later installation.
    auto failure = [&](LONG code) {
        SetErrorText("Could not create the configuration file: " + path + "\nfor the form: " +
                     form.displayName + "\n" + library::Win32ErrorText(static_cast<DWORD>(code)));
        RemoveConfigurationFile(path);
        return false;
    };
    CStdioFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error))
        return failure(error.m_lOsError);
    try {
        // In text mode each "\n" is written as a carriage return and line feed.
        for (const std::string& line : FormConfigurationLines(form))
            file.WriteString((line + "\n").c_str());
        // Closing flushes buffered data and can itself fail, for instance on a full disk. Inside
        // the try block such an error is still reported.
        file.Close();
    } catch (CFileException* exception) {
        // The code is copied first because Delete destroys the exception object.
        LONG code = exception->m_lOsError;
        exception->Delete();
        // Abort closes the file without throwing. It has to come before the deletion, as Windows
        // would refuse to delete a file this object still holds open.
        file.Abort();
        return failure(code);
    }
    return true;
}

}  // namespace vl::service
