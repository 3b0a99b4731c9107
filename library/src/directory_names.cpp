// Distinguished names of organizations, sites and recipients.
#include "library/directory_names.h"

namespace vl::library {

// Builds distinguished names by extension, the site's from the organization's and the recipient's
// from the site's, and cuts a site name back out of one.
std::string MakeOrganizationDN(std::string_view organization) {
    return "/o=" + std::string(organization);
}

std::string MakeSiteDN(std::string_view organization, std::string_view site) {
    return MakeOrganizationDN(organization) + "/ou=" + std::string(site);
}

std::string MakeRecipientPath(std::string_view alias) {
    return "/cn=Recipients/cn=" + std::string(alias);
}

std::string MakeRecipientDN(std::string_view organization, std::string_view site,
                            std::string_view alias) {
    return MakeSiteDN(organization, site) + MakeRecipientPath(alias);
}

// "/o=Org/ou=North/cn=Recipients/cn=jo" gives "North". Without "/ou=" the result is empty; without
// a later "/cn=" the rest of the text is the site.
std::string SiteNameFromDN(std::string_view distinguishedName) {
    constexpr std::string_view kSite = "/ou=";
    std::size_t start = distinguishedName.find(kSite);
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = distinguishedName.substr(start + kSite.size());
    return std::string(rest.substr(0, rest.find("/cn=")));
}

}  // namespace vl::library
