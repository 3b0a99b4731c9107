// The product installed in a test's world the way an administrator installs it: the build's
// distribution put on ADMIN1, and VLSetup.exe run there through its wizard under a script that
// this helper writes. Tests, benchmarks and the shell tests (through install-with-setup) share it.
#pragma once

#include <filesystem>
#include <string>

namespace vl::organization {
class OrganizationBuilder;
}

namespace vl::setup_runner {

struct SetupRequest {
    // The Exchange server to install on; setup's single-site page takes it with its site.
    std::string server = "EXSRV1";
    // Empty: the account setup proposes, the directory server's service account.
    std::string account;
    std::string password = "service";
    // One digit per property slot, 0 (nobody) or 1 (all users); empty: all 1, setup's default.
    std::string permissions;
    // When set, changes need the authorization of this recipient, picked by display name in
    // the address book; managerAuthorizes lets the requester's manager authorize instead.
    std::string authorizer;
    bool managerAuthorizes = false;
    // The distribution; empty: VL_SETUP_DIST_DIR, else setup-dist beside the build's bin folder.
    std::filesystem::path distribution;
};

// The automation script that takes setup through its wizard for the request, on a world whose
// ADMIN1 has the administrator's mail profile.
std::string SetupScript(const SetupRequest& request, const std::string& site);

// Installs as the request says in the current world. Empty on success; else what went wrong,
// with the output of the run. The world must have the administration workstation ADMIN1 with
// the administrator's mail profile (AddAdministration), and no earlier installation on the
// server's site.
std::string InstallWithSetup(const SetupRequest& request);

// ADMIN1 with its administrator (account, mailbox on homeServer of site, mail profile), for a
// world that has none.
void AddAdministration(organization::OrganizationBuilder& organization, const std::string& site,
                       const std::string& homeServer);

}  // namespace vl::setup_runner
