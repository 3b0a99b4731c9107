// Which classes are recipients and which a batch import creates.
#include "directory/object_classes.h"

#include <world/text.h>

#include <array>

namespace vl::directory {

// Case is ignored in the comparison. A known class returns the constant's spelling; an unknown one
// returns the caller's own view, which is valid only while that text lives.
std::string_view CanonicalClassName(std::string_view objectClass) {
    constexpr std::array kClasses = {
        kClassOrganization, kClassSite,         kClassContainer,       kClassServer,
        kClassPrivateStore, kClassSchema,       kClassAttributeSchema, kClassAdminExtension,
        kClassMailbox,      kClassMailboxAgent, kClassCustomRecipient, kClassDistributionList};
    for (std::string_view known : kClasses)
        if (vl::world::EqualsNoCase(known, objectClass))
            return known;
    return objectClass;
}

// The recipient queries repeat this list as SQL literals, so a change here has to be made there
// too.
bool IsRecipientClass(std::string_view objectClass) {
    constexpr std::array kRecipientClasses = {kClassMailbox, kClassMailboxAgent,
                                              kClassCustomRecipient, kClassDistributionList};
    for (std::string_view known : kRecipientClasses)
        if (vl::world::EqualsNoCase(known, objectClass))
            return true;
    return false;
}

// Admin extensions can be imported although they are no recipients; a class such as Computer
// cannot.
bool IsImportableClass(std::string_view objectClass) {
    return IsRecipientClass(objectClass) ||
           vl::world::EqualsNoCase(objectClass, kClassAdminExtension);
}

}  // namespace vl::directory
