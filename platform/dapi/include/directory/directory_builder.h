// Builds the organization's directory for the world builder and tests: sites with their
// containers, servers with their stores, mailboxes, custom recipients, distribution lists.
#pragma once

#include <world/database.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::directory {

using vl::world::Db;

// Members have initializers so that callers name only the fields they set.
struct MailboxSpec {
    std::string site{};
    std::string alias{};  // the relative name in the site's Recipients container
    std::string displayName{};
    std::string givenName{};
    std::string surname{};
    std::string server{};     // the home server: "Home-MDB" names its private store
    std::string ntAccount{};  // "DOMAIN\\name", may be empty
    std::string managerDn{};  // may be empty; the manager must exist already
    // Further attributes by the names DAPI uses: {"Phone number", "555-0100"}, {"City", "X"}.
    std::vector<std::pair<std::string, std::string>> attributes{};
    std::array<std::string, 10> customAttributes{};  // custom attribute 1 to 10, empty for none
};

struct CustomRecipientSpec {
    std::string site{};
    std::string alias{};
    std::string displayName{};
    std::string emailAddress{};  // type and address: "SMTP:jane@example.com"
};

struct DistributionListSpec {
    std::string site{};
    std::string alias{};
    std::string displayName{};
    std::vector<std::string> memberDns{};
    // false: a list that has no e-mail address of its own (an empty "E-mail address" value),
    // which the address book shows without address and address type.
    bool hasEmailAddress = true;
};

// The organization (when missing), the site, its Configuration, Servers, Add-Ins and Recipients
// containers and its schema entries of the ten custom attributes. A site that exists is kept.
// Returns the site's DN.
std::string AddSite(Db& db, std::string_view organization, std::string_view site);
// A server ("Computer") of the site with its private information store; returns its DN.
std::string AddServer(Db& db, std::string_view organization, std::string_view site,
                      std::string_view server);
// Each returns the new recipient's DN; throws DirectoryError on a bad spec.
std::string AddMailbox(Db& db, std::string_view organization, const MailboxSpec& spec);
std::string AddCustomRecipient(Db& db, std::string_view organization,
                               const CustomRecipientSpec& spec);
std::string AddDistributionList(Db& db, std::string_view organization,
                                const DistributionListSpec& spec);
// The directory server that the directory API takes on machine when a caller names none (an
// administration workstation's own setting); a server machine always takes itself.
void SetLocalServer(Db& db, std::string_view machine, std::string_view server);
// What an administrator does in the schema: custom attribute n gets a new display name.
void RenameCustomAttribute(Db& db, std::string_view siteDn, int n, std::string_view name);

// The same steps, each in a transaction of its own on the current world.
class DirectoryBuilder {
public:
    explicit DirectoryBuilder(std::string organization = "Acme");

    DirectoryBuilder& Site(std::string_view site);
    DirectoryBuilder& Server(std::string_view site, std::string_view server);
    DirectoryBuilder& Mailbox(const MailboxSpec& spec);
    DirectoryBuilder& CustomRecipient(const CustomRecipientSpec& spec);
    DirectoryBuilder& DistributionList(const DistributionListSpec& spec);
    DirectoryBuilder& RenameCustomAttribute(std::string_view site, int n, std::string_view name);
    DirectoryBuilder& LocalServer(std::string_view machine, std::string_view server);

    const std::string& Organization() const { return m_organization; }
    std::string SiteDn(std::string_view site) const;

private:
    std::string m_organization;
};

}  // namespace vl::directory
