// Setup's steps on one Exchange server: the product folder of its add-ins share, the two
// directory objects, the service with its parameters, the event source and the uninstall entry.
#include "library/exch_server.h"

#if VL_BUILD_KIND == 1

#include "library/directory_names.h"
#include "library/error_text.h"
#include "library/file_utility.h"
#include "library/registry_key.h"
#include "library/service_manager.h"
#include "library/text_helpers.h"

#include <edk/directory_import.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/time.h>

namespace vl::library {

namespace {

constexpr const char* kMachineType = "i386";
constexpr const char* kServiceDependency = "MSExchangeIS";
// Marks the service's parameters as those of a mailbox agent.
constexpr const char* kObjectGuid = "75BB4220-E40A-11ce-A2C9-00AA0040E865";
// How long a removed service may take to stop and go before the step is reported as failed.
constexpr DWORD kServiceGoneWait = 60000;
constexpr DWORD kServiceGonePoll = 50;

// Looks again every poll until the condition holds; false when it still does not at the bound.
template <typename Condition>
bool HoldsWithinServiceWait(Condition condition) {
    for (DWORD waited = 0; !condition(); waited += kServiceGonePoll) {
        if (waited >= kServiceGoneWait)
            return false;
        Sleep(kServiceGonePoll);
    }
    return true;
}

// Whether the server's service manager says there is no such service.
bool ServiceGone(const std::string& machine, const std::string& name,
                 const std::string& displayName) {
    CServiceManager manager;
    manager.SetMachineName(machine);
    if (!manager.Open())
        return false;
    bool exists = true;
    return !manager.AddService(name, displayName)->Open(manager.GetHandle(), exists) && !exists;
}

// Sends the stop unless the service has stopped or is stopping. The state may move between the
// look and the stop: a service that meanwhile stops by itself has done what was asked, and one
// still starting cannot take the stop yet, so it is asked again (bounded).
bool StopSettled(CService& service) {
    const auto stopping = [](const SERVICE_STATUS& status) {
        return status.dwCurrentState == SERVICE_STOPPED ||
               status.dwCurrentState == SERVICE_STOP_PENDING;
    };
    for (DWORD waited = 0;; waited += kServiceGonePoll) {
        SERVICE_STATUS status{};
        if (!service.QueryStatus(status, true))
            return false;
        if (stopping(status) || service.Stop())
            return true;
        // The stop's error text stays unless the second look fails.
        if (!service.QueryStatus(status, true))
            return false;
        if (stopping(status))
            return true;
        if (status.dwCurrentState != SERVICE_START_PENDING || waited >= kServiceGoneWait)
            return false;
        Sleep(kServiceGonePoll);
    }
}

// Whether the file can be opened for writing, or is not there: anything but a process that
// still holds it.
bool ReleasedByItsProcess(const std::string& path) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    return GetLastError() != ERROR_SHARING_VIOLATION;
}

}  // namespace

std::string CExchServer::ProductFolderPath(const std::string& folder) const {
    return "\\\\" + m_machineName + "\\ADD-INS\\" + folder + "\\" + kMachineType + "\\";
}

bool CExchServer::CreateShareFolders(const std::string& folder, bool withDoc) {
    CFileUtility files;
    std::string path = folder + "\\" + kMachineType;
    if (withDoc)
        path += "\\doc";
    if (files.CreateFolderPath(path, "\\\\" + m_machineName + "\\ADD-INS"))
        return true;
    m_errorText = files.GetErrorText();
    return false;
}

bool CExchServer::RemoveShareFolders(const std::string& folder, bool withDoc) {
    CFileUtility files;
    std::string base = "\\\\" + m_machineName + "\\ADD-INS\\" + folder;
    std::string i386 = base + "\\" + kMachineType;
    if ((!withDoc || files.RemoveFolder(i386 + "\\doc")) && files.RemoveFolder(i386) &&
        files.RemoveFolder(base))
        return true;
    m_errorText = files.GetErrorText();
    return false;
}

bool CExchServer::CopyShareFiles(const std::string& folder, const std::string& sourceFolder,
                                 const std::vector<std::string>& sources,
                                 const std::vector<std::string>& targets) {
    if (targets.size() < sources.size()) {
        m_errorText =
            "An attempt was made to copy files without a target name for each of "
            "them.\n" +
            SupportContactText();
        return false;
    }
    std::string from = sourceFolder;
    AddBackslash(from);
    std::string to = ProductFolderPath(folder);
    CFileUtility files;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string target = to + targets[i];
        if (!files.CopyFileTo(from + sources[i], target)) {
            m_errorText = files.GetErrorText();
            return false;
        }
        // A read-only source would leave a copy that the next installation cannot replace;
        // a copy that keeps its attribute is still a copy, so the result does not count.
        SetFileAttributes(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    return true;
}

bool CExchServer::RemoveShareFiles(const std::string& folder,
                                   const std::vector<std::string>& names) {
    std::string in = ProductFolderPath(folder);
    CFileUtility files;
    for (const std::string& name : names)
        if (!files.RemoveFile(in + name)) {
            m_errorText = files.GetErrorText();
            return false;
        }
    return true;
}

bool CExchServer::InstallAdminExtension(const std::string& folder, const std::string& productName,
                                        unsigned major, unsigned second,
                                        const std::string& libraryFile) {
    std::string displayName = "Extension for " + productName + " for " + kMachineType;
    std::string siteDn = MakeSiteDN(m_organizationName, m_siteName);
    HRESULT hr = edk::CreateAdminExtension(m_machineName.c_str(), siteDn.c_str(), folder.c_str(),
                                           kMachineType, displayName.c_str(), libraryFile.c_str(),
                                           static_cast<DWORD>(major) << 16, second);
    if (SUCCEEDED(hr))
        return true;
    m_errorText = "Could not install the add-in for " + productName + " on the server " +
                  m_machineName + "\n" + MapiErrorText(hr);
    return false;
}

bool CExchServer::RemoveAdminExtension(const std::string& folder, const std::string& productName) {
    std::string siteDn = MakeSiteDN(m_organizationName, m_siteName);
    if (FAILED(edk::ProbeAdminExtension(m_machineName.c_str(), siteDn.c_str(), folder.c_str(),
                                        kMachineType)))
        return true;
    HRESULT hr = edk::RemoveAdminExtension(m_machineName.c_str(), siteDn.c_str(), folder.c_str(),
                                           kMachineType);
    if (SUCCEEDED(hr))
        return true;
    m_errorText = "Could not remove an add-in for " + productName + " from the server " +
                  m_machineName + "\n" + MapiErrorText(hr);
    return false;
}

bool CExchServer::InstallMailboxAgent(const std::string& alias, const std::string& displayName,
                                      const std::string& extensionName,
                                      const std::string& account) {
    // The import reads a tab as the next column, a quote as the start of a quoted value and a
    // percent sign as the next of several values: such a value would create another object.
    for (const std::string* value : {&alias, &displayName, &extensionName, &account})
        if (value->find_first_of("\t\r\n\"%") != std::string::npos) {
            m_errorText = "Could not install the mailbox agent for " + displayName +
                          " on the server " + m_machineName + "\nThe value \"" + *value +
                          "\" holds a tab, a line end, a quote or a percent sign, which the "
                          "directory import cannot take.";
            return false;
        }
    std::string siteDn = MakeSiteDN(m_organizationName, m_siteName);
    std::string path = MakeRecipientPath(alias);
    // The settings record follows through the directory session, so the row carries none.
    HRESULT hr = edk::CreateMailboxAgent(m_machineName.c_str(), siteDn.c_str(), path.c_str(),
                                         displayName.c_str(), extensionName.c_str(),
                                         account.c_str(), nullptr, 0);
    if (SUCCEEDED(hr))
        return true;
    m_errorText = "Could not install the mailbox agent for " + displayName + " on the server " +
                  m_machineName + "\n" + MapiErrorText(hr);
    return false;
}

bool CExchServer::RemoveMailboxAgent(const std::string& alias, const std::string& displayName) {
    std::string siteDn = MakeSiteDN(m_organizationName, m_siteName);
    std::string path = MakeRecipientPath(alias);
    if (FAILED(edk::ProbeMailboxAgent(m_machineName.c_str(), siteDn.c_str(), path.c_str())))
        return true;
    HRESULT hr = edk::RemoveMailboxAgent(m_machineName.c_str(), siteDn.c_str(), path.c_str());
    if (SUCCEEDED(hr))
        return true;
    m_errorText = "Could not remove the mailbox agent " + displayName + " from the server " +
                  m_machineName + "\n" + MapiErrorText(hr);
    return false;
}

bool CExchServer::InstallService(const std::string& name, const std::string& displayName,
                                 const std::string& productId, const std::string& programPath,
                                 const std::string& account, const std::string& password) {
    // A service that an earlier try of this step left is made anew, so a retry never fails
    // because the service exists.
    if (!StopAndRemoveService(name, displayName))
        return false;
    CServiceManager manager;
    manager.SetMachineName(m_machineName);
    if (!manager.Open()) {
        m_errorText = manager.GetErrorText();
        return false;
    }
    CService* service = manager.AddService(name, displayName);
    if (!service->Create(manager.GetHandle(), programPath, kServiceDependency, account, password)) {
        m_errorText = service->GetErrorText();
        return false;
    }
    CRegistryKey key;
    const std::string names[] = {"CommonName", "HomeDSA", "ObjectGUID", "ProductGUID", "SiteDN"};
    const std::string values[] = {MakeRecipientPath(name), m_machineName, kObjectGuid, productId,
                                  MakeSiteDN(m_organizationName, m_siteName)};
    if (!key.Connect(m_machineName, HKEY_LOCAL_MACHINE) ||
        !key.WriteValues(ServiceKeyPath(name) + "\\Parameters", names, values)) {
        m_errorText = key.GetErrorText();
        return false;
    }
    return true;
}

bool CExchServer::StopAndRemoveService(const std::string& name, const std::string& displayName,
                                       const std::string& programPath) {
    CServiceManager manager;
    manager.SetMachineName(m_machineName);
    if (!manager.Open()) {
        m_errorText = manager.GetErrorText();
        return false;
    }
    CService* service = manager.AddService(name, displayName);
    bool exists = true;
    if (!service->Open(manager.GetHandle(), exists)) {
        if (!exists)
            return true;
        m_errorText = service->GetErrorText();
        return false;
    }
    // The manager removes a service marked for deletion once it has stopped, so the deletion
    // does not wait for the stop.
    if (!StopSettled(*service) || !service->Delete()) {
        m_errorText = service->GetErrorText();
        return false;
    }
    // The name is free for the new service only once the old one is gone; a stop that does not
    // end is reported rather than waited for without end.
    if (!HoldsWithinServiceWait([&] { return ServiceGone(m_machineName, name, displayName); })) {
        m_errorText = "The service " + displayName + " on the server " + m_machineName +
                      " did not stop within " + std::to_string(kServiceGoneWait / 1000) +
                      " seconds; it is marked for deletion.";
        return false;
    }
    // A file still held then is another program's, which the copy or deletion reports.
    if (!programPath.empty())
        HoldsWithinServiceWait([&] { return ReleasedByItsProcess(programPath); });
    return true;
}

bool CExchServer::InstallEventSource(const std::string& source, const std::string& messageFile,
                                     const std::string& folder) {
    CRegistryKey key;
    const std::string names[] = {"EventMessageFile"};
    const std::string values[] = {ProductFolderPath(folder) + messageFile};
    if (key.Connect(m_machineName, HKEY_LOCAL_MACHINE) &&
        key.WriteValues("System\\CurrentControlSet\\Services\\EventLog\\Application\\" + source,
                        names, values))
        return true;
    m_errorText = key.GetErrorText();
    return false;
}

bool CExchServer::InstallUninstallEntry(const std::string& folder, const std::string& entryName,
                                        const std::string& displayName) {
    CRegistryKey key;
    const std::string names[] = {"DisplayName", "UninstallString"};
    const std::string values[] = {displayName, ProductFolderPath(folder) + "Uninst.exe"};
    if (key.Connect(m_machineName, HKEY_LOCAL_MACHINE) &&
        key.WriteValues("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + entryName,
                        names, values))
        return true;
    m_errorText = key.GetErrorText();
    return false;
}

bool CExchServer::GetInstalledAddinVersion(const std::string& folder, int& major, int& minor,
                                           const std::string& site,
                                           const std::string& shareServer) {
    const std::string& siteName = site.empty() ? m_siteName : site;
    CAttributeSet attributes;
    if (!ReadObject(MakeSiteDN(m_organizationName, siteName) +
                        "/cn=Configuration/cn=Add-Ins/cn=" + folder + ":" + kMachineType,
                    attributes))
        return false;
    CFileUtility files;
    const std::string& machine = shareServer.empty() ? m_machineName : shareServer;
    const std::string library =
        "\\\\" + machine + "\\ADD-INS\\" + folder + "\\" + kMachineType + "\\" + folder + ".DLL";
    if (files.GetFileVersion(library, major, minor))
        return true;
    m_errorText = files.GetErrorText();
    return false;
}

}  // namespace vl::library

#endif
