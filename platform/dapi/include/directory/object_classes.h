// The object classes of the directory, as "Obj-Class" spells them.
#pragma once

#include <string_view>

namespace vl::directory {

inline constexpr std::string_view kClassOrganization = "Organization";
inline constexpr std::string_view kClassSite = "Organizational-Unit";
inline constexpr std::string_view kClassContainer = "Container";
inline constexpr std::string_view kClassServer = "Computer";
inline constexpr std::string_view kClassPrivateStore = "Private-MDB";
inline constexpr std::string_view kClassSchema = "DMD";
inline constexpr std::string_view kClassAttributeSchema = "Attribute-Schema";
inline constexpr std::string_view kClassAdminExtension = "Admin-Extension";
inline constexpr std::string_view kClassMailbox = "Mailbox";
inline constexpr std::string_view kClassMailboxAgent = "Mailbox-Agent";
inline constexpr std::string_view kClassCustomRecipient = "Remote-Address";
inline constexpr std::string_view kClassDistributionList = "Distribution-List";

// The spelling above of a class named without regard to case; other names stay as given.
std::string_view CanonicalClassName(std::string_view objectClass);
// Mailboxes, mailbox agents, custom recipients and distribution lists.
bool IsRecipientClass(std::string_view objectClass);
// The classes a batch import may create.
bool IsImportableClass(std::string_view objectClass);

}  // namespace vl::directory
