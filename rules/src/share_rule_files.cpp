/*
 * Writes the property rules first and the user lists second, stopping at the first failure with a
 * message that gives the path of the file concerned; an empty string means both writes succeeded.
 */
#include "rules/share_rule_files.h"

namespace vl::rules {

std::string WriteShareRuleFiles(const CPropertyRules& rules, const CPropertyUserLists& userLists,
                                const CString& server, const CString& language,
                                const std::string& folder, const std::string& ruleFileName) {
    if (!rules.WriteIni(server, language, false))
        return "Could not write the property rules to the file " + folder + ruleFileName + ".";
    if (!userLists.WriteIni(server, false))
        return "Could not write the user lists to the file " + folder + "UserLists.INI.";
    return {};
}

}  // namespace vl::rules
