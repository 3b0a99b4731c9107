// The removal and installation runs: the marked servers one after another, each a fixed
// sequence of steps that the user may retry, skip with the rest of the server, or stop.
#include "setup/app_folder.h"
#include "setup/vl_setup_app.h"

#include <language/language_set.h>
#include <library/directory_names.h>
#include <library/error_text.h>
#include <mfc/file_exception.h>
#include <mfc/stdio_file.h>
#include <rules/share_rule_files.h>
#include <win32/last_error.h>
#include <win32/profile.h>

#include <memory>

namespace vl::setup {

namespace {

// Carries out the two runs on the servers the wizard marked, removal and installation being built
// alike. Each run takes its servers from MarkedServers and gives them one by one to
// RemoveFromServer or InstallOnServer, which build a table of steps and pass each to RunStep. A
// failing step leaves its text on the server object, where RunStep reads it for the question to
// the user. A skipped server is noted and the run goes on; a stop ends the whole run through
// StopRun. The progress bar depends on the tick numbers in the tables adding up to the totals
// declared here.
constexpr const char* kServiceName = "KSVELLORA";
constexpr const char* kServiceDisplayName = "KS Vellora";
constexpr const char* kProductFolder = "VLADMIN";
constexpr const char* kProductName = "Vellora";
constexpr const char* kAdminExtensionLibrary = "VLADMIN.DLL";
constexpr unsigned kMajorVersion = 3;
constexpr unsigned kSecondVersion = 0;
constexpr const char* kServiceProgram = "VELLORA.EXE";
constexpr const char* kProductGuid = "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036";
constexpr const char* kSiteFile = "Vellora.dat";
constexpr const char* kEnglishFile = "English.ini";
// Must equal the sum of successTicks in InstallOnServer's table, just as kRemoveTicks must for
// RemoveFromServer's. Whoever adds a step adjusts the total and the ignoreTicks of the steps
// before it.
constexpr int kInstallTicks = 12;
constexpr int kRemoveTicks = 5;

// Site "BERLIN" gives "KS Vellora (BERLIN)". Installation and removal both take the agent's name
// from here, so that a removal asks for the name the installation gave.
std::string AgentDisplayName(const library::CExchServer& server) {
    return std::string(kServiceDisplayName) + " (" + server.GetSiteName() + ")";
}

}  // namespace

// The step may run several times, so it must bear being repeated after a partial failure. Before
// it returns false it has to set the server's error text, or the question would show an old one.
CVLSetupApp::StepResult CVLSetupApp::RunStep(library::CExchServer& server,
                                             const std::function<bool()>& step, int successTicks,
                                             int ignoreTicks, SetupProgress& progress) {
    for (;;) {
        if (step()) {
            // Cancelling is noticed only when the bar is stepped, after the step's work is done;
            // nothing is undone. A step with 0 ticks does not ask, so a cancel waits for the next
            // step that has ticks.
            if (successTicks == 0 || progress.Step(successTicks))
                return StepResult::Done;
            m_stoppedByCancel = true;
            return StepResult::Stop;
        }
        switch (m_ui.AskRetry(server.GetErrorText())) {
            case RetryChoice::Retry:
                // Continues the for loop, not the switch: only the failed step is repeated, not
                // the ones before it.
                continue;
            case RetryChoice::Ignore:
                if (progress.Step(ignoreTicks))
                    return StepResult::Skip;
                m_stoppedByCancel = true;
                return StepResult::Stop;
            case RetryChoice::Abort:
                m_stoppedByCancel = false;
                return StepResult::Stop;
        }
    }
}

// Copies the server's name for the last message. The callers set m_outcome themselves, since only
// they know which run was stopped.
void CVLSetupApp::StopRun(const library::CExchServer& server, bool cancelled) {
    m_abort = true;
    m_stoppedByCancel = cancelled;
    m_stoppedServer = server.GetMachineName();
}

void CVLSetupApp::RunInstallation(SetupProgress& progress) {
    std::vector<library::CExchServer*> servers = MarkedServers(true);
    progress.WaitUntilReady();
    // Two servers give a range of 24. A server skipped or finished has used exactly its 12, so the
    // next one starts at the right place.
    progress.SetRange(kInstallTicks * static_cast<int>(servers.size()));
    for (library::CExchServer* server : servers) {
        progress.SetStatus("Installing on " + server->GetMachineName());
        if (!InstallOnServer(*server, progress)) {
            StopRun(*server, m_stoppedByCancel);
            m_outcome = SetupOutcome::InstallationStopped;
            break;
        }
    }
    // Reached after a stop as well, and with no server marked; without it the dialog would stay
    // open. It has to remain the last call on the dialog.
    progress.End();
}

void CVLSetupApp::RunRemoval(SetupProgress& progress) {
    std::vector<library::CExchServer*> servers = MarkedServers(false);
    progress.WaitUntilReady();
    progress.SetRange(kRemoveTicks * static_cast<int>(servers.size()));
    for (library::CExchServer* server : servers) {
        progress.SetStatus("Removing from " + server->GetMachineName());
        if (!RemoveFromServer(*server, progress)) {
            StopRun(*server, m_stoppedByCancel);
            m_outcome = SetupOutcome::RemovalStopped;
            break;
        }
    }
    progress.End();
}

bool CVLSetupApp::InstallOnServer(library::CExchServer& server, SetupProgress& progress) {
    library::CPropertySetArray record;
    library::AddServiceSettings(record, BuildSettings());
    const std::string agentName = AgentDisplayName(server);
    // The program's full path in the product folder, given both to the step that removes the old
    // service and to the one that installs the new one.
    const std::string program = server.ProductFolderPath(kProductFolder) + kServiceProgram;
    library::CExchServer& s = server;

    // ignoreTicks is what the server still has to use up when this step fails, the step's own
    // share included. If copying the files fails, 5 ticks are done and 7 are left, which makes 12.
    struct Step {
        std::function<bool()> run;
        int successTicks;
        int ignoreTicks;
    };
    // The order matters. The old service, agent and extension go first, as Windows does not let
    // the file of a running program be overwritten. The folders must exist before files are copied
    // or written into them, and the program is copied before the service that runs it is
    // installed. The lambdas refer to the locals above, so the table must not outlive this call.
    const Step steps[] = {
        {[&] { return s.StopAndRemoveService(kServiceName, kServiceDisplayName, program); }, 1, 12},
        {[&] { return s.RemoveMailboxAgent(kServiceName, agentName); }, 1, 11},
        {[&] { return s.RemoveAdminExtension(kProductFolder, kProductName); }, 1, 10},
        {[&] {
             return s.InstallUninstallEntry(kProductFolder, kServiceDisplayName,
                                            kServiceDisplayName);
         },
         1, 9},
        {[&] { return s.CreateShareFolders(kProductFolder, true); }, 1, 8},
        {[&] {
             return s.CopyShareFiles(kProductFolder, m_fileUtility.GetCurrentFolderName(),
                                     m_files.sources, m_files.targets);
         },
         1, 7},
        {[&] { return WriteServerDataFiles(s); }, 1, 6},
        {[&] {
             return s.InstallAdminExtension(kProductFolder, kProductName, kMajorVersion,
                                            kSecondVersion, kAdminExtensionLibrary);
         },
         1, 5},
        {[&] {
             return s.InstallMailboxAgent(kServiceName, agentName, kProductFolder,
                                          m_serviceAccount);
         },
         1, 4},
        // The service and its event source share one tick.
        {[&] {
             return s.InstallService(kServiceName, kServiceDisplayName, kProductGuid, program,
                                     m_serviceAccount, m_password);
         },
         0, 3},
        {[&] { return s.InstallEventSource(kServiceName, kServiceProgram, kProductFolder); }, 1, 3},
        {[&] { return s.StartDapi(); }, 1, 2},
        // The settings record and the rule files share the last tick.
        {[&] { return s.WriteExtensionData(kServiceName, record, true); }, 0, 1},
        {[&] { return WriteRuleFiles(s); }, 1, 1},
    };
    for (const Step& step : steps) {
        switch (RunStep(server, step.run, step.successTicks, step.ignoreTicks, progress)) {
            case StepResult::Done:
                continue;
            case StepResult::Skip:
                m_skippedServers.push_back(server.GetMachineName());
                // TRUE although the server is not fully installed: the run is to go on with the
                // next one. Steps already done on this server stay done.
                return true;
            case StepResult::Stop:
                return false;
        }
    }
    server.EndDapi();
    return true;
}

bool CVLSetupApp::RemoveFromServer(library::CExchServer& server, SetupProgress& progress) {
    const std::string agentName = AgentDisplayName(server);
    // The site file is setup's own and the language manager writes a file per language, so no
    // list names them; without them the folders would stay.
    std::vector<std::string> shareFiles = m_files.targets;
    shareFiles.emplace_back(kSiteFile);
    const CLanguageSet languages;
    for (int i = 0; i < languages.GetLanguageCount(); ++i)
        shareFiles.push_back(std::string(languages.NameOf(i)) + ".INI");
    library::CExchServer& s = server;
    struct Step {
        std::function<bool()> run;
        int successTicks;
        int ignoreTicks;
    };
    // A vector, because the step for the local copy is added only for one server. The service is
    // stopped before its files are deleted, and the folders follow once they have been emptied.
    std::vector<Step> steps = {
        {[&] {
             return s.StopAndRemoveService(
                 kServiceName, kServiceDisplayName,
                 server.ProductFolderPath(kProductFolder) + kServiceProgram);
         },
         1, 5},
        {[&] { return s.RemoveMailboxAgent(kServiceName, agentName); }, 1, 4},
        {[&] { return s.RemoveAdminExtension(kProductFolder, kProductName); }, 1, 3},
        {[&] { return s.RemoveShareFiles(kProductFolder, shareFiles); }, 1, 2},
    };
    // Initialize leaves m_appDir empty when no folder was recorded or the recorded one was
    // refused. The local copy is removed only along with the server recorded beside it. The step
    // has 0 ticks, so the total stays 5 with or without it.
    if (!m_appDir.empty() && server.GetMachineName() == m_server)
        steps.push_back({[&] { return RemoveLocalAppFiles(s); }, 0, 1});
    // The folders go last, with the last tick; one that still holds a file no list names is
    // asked about, as the product is not gone from the server while it stays.
    steps.push_back({[&] { return s.RemoveShareFolders(kProductFolder, true); }, 1, 1});
    for (const Step& step : steps) {
        switch (RunStep(server, step.run, step.successTicks, step.ignoreTicks, progress)) {
            case StepResult::Done:
                continue;
            case StepResult::Skip:
                m_skippedServers.push_back(server.GetMachineName());
                return true;
            case StepResult::Stop:
                return false;
        }
    }
    return true;
}

// Needs the product folder to exist, as neither file call creates folders. A retry begins again
// with the site file, which modeCreate empties first.
bool CVLSetupApp::WriteServerDataFiles(library::CExchServer& server) {
    const std::string folder = server.ProductFolderPath(kProductFolder);
    const std::string siteFile = folder + kSiteFile;
    auto failed = [&](LONG code) {
        server.SetErrorText("Could not create the file " + siteFile + ".\n" +
                            library::Win32ErrorText(static_cast<DWORD>(code)));
        return false;
    };
    // One line without a line end: the site's directory name.
    CStdioFile file;
    CFileException error;
    if (!file.Open(siteFile.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText,
                   &error))
        return failed(error.m_lOsError);
    try {
        file.WriteString(
            library::MakeSiteDN(server.GetOrganizationName(), server.GetSiteName()).c_str());
        // Closed inside the try because buffered text may reach the disk only now, so a full disk
        // can show up here as an exception.
        file.Close();
    } catch (CFileException* exception) {
        std::unique_ptr<CFileException, void (*)(CFileException*)> owner(
            exception, [](CFileException* e) { e->Delete(); });
        // Abort closes the file without throwing, unlike Close, so the first error is the one
        // reported.
        file.Abort();
        return failed(exception->m_lOsError);
    }

    const std::string englishFile = folder + kEnglishFile;
    // The names come from the directory server, loaded once by Initialize, and not from the server
    // being installed on.
    const auto& names = m_directoryServer.GetCustomAttributeNames();
    for (int n = 1; n <= library::kCustomAttributeCount; ++n) {
        std::string key = "CustomAttribute" + std::to_string(n);
        // Keys count from 1 and the names from 0, so "CustomAttribute1" takes names[0]. The quotes
        // keep blanks at either end of a name, as Windows strips one enclosing pair when the value
        // is read.
        std::string value = "\"" + names[n - 1] + "\"";
        if (!WritePrivateProfileString("FORM", key.c_str(), value.c_str(), englishFile.c_str())) {
            server.SetErrorText("Could not write the custom attribute names to the file " +
                                englishFile + ".\n" + library::Win32ErrorText(GetLastError()));
            return false;
        }
    }
    return true;
}

// An empty text from the writer means success; any other is passed to the server for RunStep's
// question.
bool CVLSetupApp::WriteRuleFiles(library::CExchServer& server) {
    const std::string error =
        rules::WriteShareRuleFiles(m_rules, m_userLists, server.GetMachineName().c_str(), "English",
                                   server.ProductFolderPath(kProductFolder), kEnglishFile);
    if (!error.empty())
        server.SetErrorText(error);
    return error.empty();
}

bool CVLSetupApp::RemoveLocalAppFiles(library::CExchServer& server) {
    // Works on a copy, because NormalizeAppFolder clears its argument when it refuses and the
    // message below still needs the recorded folder. "C:\" and "\\SRV\SHARE" are refused as bare
    // roots; "C:/Vellora" becomes "C:\Vellora\".
    std::string folder = m_appDir;
    // Files and then the folder itself are deleted: only ever below a root.
    if (!NormalizeAppFolder(folder)) {
        server.SetErrorText(
            "The folder of the local copy of Vellora is not a folder that setup "
            "may remove: \"" +
            m_appDir + "\".");
        return false;
    }
    // The name is checked before RemoveFile is called, so a refused name deletes nothing. The
    // first failure ends the loop, and files deleted before it stay deleted.
    for (const std::string& name : m_files.targets)
        if (!IsProductFileName(name) || !m_fileUtility.RemoveFile(folder + name)) {
            server.SetErrorText(IsProductFileName(name)
                                    ? m_fileUtility.GetErrorText()
                                    : "The name \"" + name + "\" is not a file of Vellora.");
            return false;
        }
    // Drops the "\" that NormalizeAppFolder put at the end for joining the file names; the folder
    // itself is named without it.
    folder.pop_back();
    if (m_fileUtility.RemoveFolder(folder))
        return true;
    // The file utility keeps its own error text, and RunStep reads only the server's, hence the
    // copy.
    server.SetErrorText(m_fileUtility.GetErrorText());
    return false;
}

}  // namespace vl::setup
