// Distinguished names of the directory, built from and taken apart into their plain names.
// Names are used as given, without quoting or escaping; comparisons are case-sensitive.
#pragma once

#include <string>
#include <string_view>

namespace vl::library {

// "/o=" + organization.
std::string MakeOrganizationDN(std::string_view organization);
// "/o=" + organization + "/ou=" + site.
std::string MakeSiteDN(std::string_view organization, std::string_view site);
// "/cn=Recipients/cn=" + alias.
std::string MakeRecipientPath(std::string_view alias);
// The site's DN followed by the recipient path.
std::string MakeRecipientDN(std::string_view organization, std::string_view site,
                            std::string_view alias);
// What follows the first "/ou=", up to the first "/cn=" after it; empty without "/ou=".
std::string SiteNameFromDN(std::string_view distinguishedName);

}  // namespace vl::library
