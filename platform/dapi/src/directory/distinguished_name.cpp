// Distinguished names: parsing by component, folding for comparison, the fixed containers.
#include "directory/distinguished_name.h"

#include <world/text.h>

#include <vector>

namespace vl::directory {

namespace {

// The components of "/o=A/ou=B/cn=C" as "o=A", "ou=B", "cn=C"; values hold no "/".
std::vector<std::string_view> Components(std::string_view dn) {
    // The parts are views into dn and are valid only as long as its text. A DN that does not start
    // with "/" gives no parts. Empty components are kept: "/o=A/" gives "o=A" and "", which lets
    // IsValidDn refuse it.
    std::vector<std::string_view> parts;
    if (dn.empty() || dn.front() != '/')
        return parts;
    std::size_t start = 1;
    while (start <= dn.size()) {
        std::size_t end = dn.find('/', start);
        if (end == std::string_view::npos)
            end = dn.size();
        parts.push_back(dn.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A component without "=" and one that starts with it both give an empty tag.
std::string_view TagOf(std::string_view component) {
    std::size_t equals = component.find('=');
    return equals == std::string_view::npos ? std::string_view{} : component.substr(0, equals);
}

}  // namespace

// These keys are stored in dn_key and text_key, so a change of folding would leave existing rows
// unreachable.
std::string DnKey(std::string_view dn) {
    return vl::world::FoldCase(dn);
}

bool SameDn(std::string_view a, std::string_view b) {
    return vl::world::EqualsNoCase(a, b);
}

bool IsValidDn(std::string_view dn) {
    auto parts = Components(dn);
    if (parts.empty())
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view tag = TagOf(parts[i]);
        // Refuses an empty value as well as an empty tag: for "cn=" the test is 2 + 1 >= 3, while
        // "cn=A" passes with 3 against 4.
        if (tag.empty() || tag.size() + 1 >= parts[i].size())
            return false;
        // The organization comes first and nowhere else; below it "ou" and "cn" may follow in any
        // order.
        bool known = i == 0
                         ? vl::world::EqualsNoCase(tag, "o")
                         : vl::world::EqualsNoCase(tag, "ou") || vl::world::EqualsNoCase(tag, "cn");
        if (!known)
            return false;
    }
    return true;
}

// "/o=Acme/ou=East" gives "/o=Acme". A slash at position 0 is the one that opens the DN, so an
// organization has no parent.
std::string ParentDn(std::string_view dn) {
    std::size_t last = dn.rfind('/');
    if (last == std::string_view::npos || last == 0)
        return {};
    return std::string(dn.substr(0, last));
}

// The value starts after the first "=", so a later one stays in it: "/o=A/cn=B=C" gives "B=C".
std::string RelativeName(std::string_view dn) {
    std::size_t last = dn.rfind('/');
    std::string_view component = last == std::string_view::npos ? dn : dn.substr(last + 1);
    std::size_t equals = component.find('=');
    return std::string(equals == std::string_view::npos ? component : component.substr(equals + 1));
}

// The site is the second component, if that is an "ou". The result keeps the caller's spelling.
std::string SiteDnOf(std::string_view dn) {
    auto parts = Components(dn);
    if (parts.size() < 2 || !vl::world::EqualsNoCase(TagOf(parts[1]), "ou"))
        return {};
    return "/" + std::string(parts[0]) + "/" + std::string(parts[1]);
}

// A name starting with "/o=" is already complete, another leading "/" marks a path below the
// container, and a bare "Ann" becomes container + "/cn=Ann".
std::string ResolveDn(std::string_view container, std::string_view name) {
    if (name.size() >= 3 && vl::world::EqualsNoCase(name.substr(0, 3), "/o="))
        return std::string(name);
    if (!name.empty() && name.front() == '/')
        return std::string(container) + std::string(name);
    return std::string(container) + "/cn=" + std::string(name);
}

std::string OrganizationDn(std::string_view organization) {
    return "/o=" + std::string(organization);
}

std::string SiteDn(std::string_view organization, std::string_view site) {
    return OrganizationDn(organization) + "/ou=" + std::string(site);
}

std::string ConfigurationDn(std::string_view siteDn) {
    return std::string(siteDn) + "/cn=Configuration";
}

std::string ServersDn(std::string_view siteDn) {
    return ConfigurationDn(siteDn) + "/cn=Servers";
}

std::string ServerDn(std::string_view siteDn, std::string_view server) {
    return ServersDn(siteDn) + "/cn=" + std::string(server);
}

std::string PrivateStoreDn(std::string_view serverDn) {
    return std::string(serverDn) + "/cn=Microsoft Private MDB";
}

std::string AddInsDn(std::string_view siteDn) {
    return ConfigurationDn(siteDn) + "/cn=Add-Ins";
}

std::string RecipientsDn(std::string_view siteDn) {
    return std::string(siteDn) + "/cn=Recipients";
}

std::string SchemaDn(std::string_view siteDn) {
    return std::string(siteDn) + "/cn=Microsoft DMD";
}

// The number is not padded: n = 3 ends in "-3".
std::string CustomAttributeEntryDn(std::string_view siteDn, int n) {
    return SchemaDn(siteDn) + "/cn=Extension-Attribute-" + std::to_string(n);
}

}  // namespace vl::directory
