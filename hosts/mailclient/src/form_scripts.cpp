// The automation script a form program inherits from the client.
#include "form_scripts.h"

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace vl::mailclient {

namespace {

// Empty parts are dropped: "a::b:" gives "a" and "b", and an empty list gives no parts at all.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

void HandOnFormScript(std::size_t index) {
    const char* list = std::getenv(kEnvFormScripts);
    std::vector<std::string> scripts = Split(list ? list : "");
    if (scripts.empty()) {
        unsetenv(kEnvScript);
        return;
    }
    // The last script serves every index past the end: with two scripts, index 0 takes the first,
    // and 1 and 5 both take the second. The empty list has already returned, so size() - 1 cannot
    // wrap.
    const std::string& script = scripts[std::min(index, scripts.size() - 1)];
    setenv(kEnvScript, script.c_str(), 1);
}

}  // namespace vl::mailclient
