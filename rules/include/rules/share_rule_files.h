// The rules of one language and the user lists written together to a server's product folder,
// as setup and remote configuration write them for every site.
#pragma once

#include "rules/property_rules.h"
#include "rules/property_user_lists.h"

#include "mfc/cstring.h"

#include <string>

namespace vl::rules {

// Writes the rules into the language's file and the user lists into UserLists.INI of the
// server's product folder. Empty when both were written; else the text naming the file that
// was not, with the folder as given (ending in a backslash) and the rule file's name.
std::string WriteShareRuleFiles(const CPropertyRules& rules, const CPropertyUserLists& userLists,
                                const CString& server, const CString& language,
                                const std::string& folder, const std::string& ruleFileName);

}  // namespace vl::rules
