// The administrator program's door to the directory: the organization's tree, one object's
// attributes, and the rewrite of a mailbox agent's extension data, each through the
// directory API of this machine (or of the server the caller names).
#pragma once

#include <win32/types.h>

#include <string>
#include <vector>

namespace vl::admin {

struct TreeItem {
    std::string dn;
    std::string name;
    std::string objectClass;
    int depth = 0;  // 0 for the organization
};

using Bytes = std::vector<BYTE>;

struct DirectoryObject {
    std::string dn;
    std::string objectClass;
    // Every attribute that has a value, each value as text, in the directory's order.
    std::vector<std::pair<std::string, std::vector<std::string>>> attributes;
    // The values of "Extension-Data": one packed section each.
    std::vector<Bytes> extensionData;

    // The first value of the attribute (names compared without case), empty when it has none.
    std::string Text(const std::string& name) const;
};

// The organization, its sites and their containers with what they hold, depth first.
bool ReadOrganizationTree(std::vector<TreeItem>& items, std::string& error);
// The object from the directory server named (empty: the one this machine asks).
bool ReadDirectoryObject(const std::string& server, const std::string& dn, DirectoryObject& object,
                         std::string& error);
// Replaces the object's "Extension-Data" with the sections, on that directory server.
bool WriteExtensionData(const std::string& server, const DirectoryObject& object,
                        const std::vector<Bytes>& sections, std::string& error);

// The last part of a DN: "/o=Acme/ou=East/cn=Servers/cn=EXSRV1" gives "EXSRV1".
std::string LastNameOf(const std::string& dn);
// The name a packed extension-data section begins with (UTF-16 up to its zero); empty when the
// bytes hold no complete name.
std::u16string SectionNameOf(const Bytes& section);

}  // namespace vl::admin
