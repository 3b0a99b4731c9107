// MAPILogonEx: the profile (named, or chosen in the logon dialog), the checks that the profile's
// server is reachable and its mailbox may be opened by this process's account, and the
// session.
#include "fault_rules.h"
#include "initialization.h"
#include "mailbox_directory.h"
#include "mapi/error_info.h"
#include "mapi/logon_ui.h"
#include "mapi/session.h"
#include "profile_registry.h"
#include "session_object.h"
#include "store_data.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/machines.h"

#include <mutex>

namespace vl::mapi {

namespace {

// These are the flags MAPILogonEx accepts. A call with a bit outside this mask is refused with
// MAPI_E_UNKNOWN_FLAGS before a session is looked for or a profile read.
constexpr ULONG kLogonFlags = MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_ALLOW_OTHERS |
                              MAPI_EXPLICIT_PROFILE | MAPI_EXTENDED | MAPI_NO_MAIL |
                              MAPI_NT_SERVICE;

std::mutex g_chooserMutex;
ProfileChooser g_chooser;

// Throws MAPI_E_LOGON_FAILED when no chooser has been set and MAPI_E_USER_CANCEL when the chooser
// returns no profile, so callers can tell a missing dialog from a cancelled one.
std::string ChooseProfile(ULONG_PTR ulUIParam) {
    ProfileChooser chooser;
    {
        std::lock_guard lock(g_chooserMutex);
        // The chooser is copied under the lock and called after its release. A dialog may stay
        // open for long, and holding the mutex meanwhile would block SetProfileChooser.
        chooser = g_chooser;
    }
    if (!chooser)
        throw MapiFailure(MAPI_E_LOGON_FAILED,
                          "No profile was named and no logon dialog can "
                          "be shown.");
    auto chosen = chooser(reinterpret_cast<HWND>(ulUIParam), ListProfiles());
    if (!chosen)
        throw MapiFailure(MAPI_E_USER_CANCEL, "The logon was cancelled.");
    return *chosen;
}

SessionIdentity LogOn(const std::string& profileName) {
    auto profile = ReadProfile(profileName);
    if (!profile)
        throw MapiFailure(MAPI_E_LOGON_FAILED, "There is no profile " + profileName + ".");
    store::EnsureSchemas();
    std::string account = world::CurrentAccount();
    // The DN starts in the profile's spelling and the display name empty; both are filled in from
    // the directory entry below.
    SessionIdentity identity{profileName, profile->mailboxDn, "", account, profile->server};
    world::World::Current().Write([&](world::Db& db) {
        CheckFaultRules(db, "MAPILogonEx", profileName);
        // Reachability is tested before the mailbox, so an unreachable server gives
        // MAPI_E_NETWORK_ERROR even if the profile also names an unknown mailbox.
        if (!world::FindMachine(db, profile->server) ||
            world::CheckFault(db, "Reach", profile->server, profile->server))
            throw MapiFailure(MAPI_E_NETWORK_ERROR,
                              "The server " + profile->server + " cannot be reached.");
        auto mailbox = FindMailbox(db, profile->mailboxDn);
        if (!mailbox)
            throw MapiFailure(MAPI_E_LOGON_FAILED,
                              "There is no mailbox " + profile->mailboxDn + ".");
        if (!MayOpenMailbox(db, mailbox->dn, account))
            throw MapiFailure(
                MAPI_E_LOGON_FAILED,
                "The account " + account + " may not open the mailbox " + mailbox->dn + ".");
        // From here the session carries the DN as the directory spells it, not as the profile
        // does.
        identity.mailboxDn = mailbox->dn;
        identity.displayName = mailbox->displayName;
    });
    return identity;
}

}  // namespace

void SetProfileChooser(ProfileChooser chooser) {
    std::lock_guard lock(g_chooserMutex);
    g_chooser = std::move(chooser);
}

}  // namespace vl::mapi

HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, ULONG flFlags,
                    LPMAPISESSION* lppSession) {
    using namespace vl::mapi;
    if (!lppSession)
        return MAPI_E_INVALID_PARAMETER;
    *lppSession = nullptr;
    if (!MapiInitialized())
        return MAPI_E_NOT_INITIALIZED;
    if (flFlags & ~kLogonFlags)
        return MAPI_E_UNKNOWN_FLAGS;
    // Without MAPI_NEW_SESSION an existing shared session is handed out at once, and the profile
    // name and password are not looked at.
    if (!(flFlags & MAPI_NEW_SESSION)) {
        if (LPMAPISESSION shared = AcquireSharedSession()) {
            *lppSession = shared;
            return S_OK;
        }
    }
    ErrorInfo error(kSessionComponent);
    return error.Guard([&] {
        std::string profile = lpszProfileName ? lpszProfileName : "";
        // A null name and an empty one are treated alike.
        if (profile.empty()) {
            // MAPI_NT_SERVICE outweighs MAPI_LOGON_UI: with both set, a missing name fails instead
            // of opening a dialog.
            if (!(flFlags & MAPI_LOGON_UI) || (flFlags & MAPI_NT_SERVICE))
                throw MapiFailure(MAPI_E_LOGON_FAILED, "No profile was named.");
            profile = ChooseProfile(ulUIParam);
        }
        *lppSession = NewSession(LogOn(profile), flFlags & MAPI_ALLOW_OTHERS);
        return S_OK;
    });
}
