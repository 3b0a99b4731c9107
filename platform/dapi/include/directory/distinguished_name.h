// Distinguished names of the directory ("/o=Acme/ou=East/cn=Recipients/cn=jdoe"): written as
// given, compared without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace vl::directory {

// The form under which two DNs that differ only in letter case are one name.
std::string DnKey(std::string_view dn);
bool SameDn(std::string_view a, std::string_view b);
// "/o=" + name, then "/ou=", "/cn=" components, each "tag=value" with a value.
bool IsValidDn(std::string_view dn);
// The DN without its last component; empty for the organization.
std::string ParentDn(std::string_view dn);
// The value of the last component: "jdoe" of ".../cn=jdoe".
std::string RelativeName(std::string_view dn);
// The site ("/o=Acme/ou=East") whose subtree holds the DN; empty outside every site.
std::string SiteDnOf(std::string_view dn);
// A name as callers give it relative to a container: a full DN ("/o=...") stands as it is, a
// path ("/cn=Servers/cn=X") and a bare relative name ("jdoe") are put below the container.
std::string ResolveDn(std::string_view container, std::string_view name);

std::string OrganizationDn(std::string_view organization);
std::string SiteDn(std::string_view organization, std::string_view site);
std::string ConfigurationDn(std::string_view siteDn);
std::string ServersDn(std::string_view siteDn);
std::string ServerDn(std::string_view siteDn, std::string_view server);
std::string PrivateStoreDn(std::string_view serverDn);
std::string AddInsDn(std::string_view siteDn);
std::string RecipientsDn(std::string_view siteDn);
std::string SchemaDn(std::string_view siteDn);
// The schema entry whose "Admin-Display-Name" names custom attribute n (1 to 10).
std::string CustomAttributeEntryDn(std::string_view siteDn, int n);

}  // namespace vl::directory
