// The recorded folder of a local copy, before setup deletes in it.
#include "setup/app_folder.h"

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

// Runs NormalizeAppFolder over recorded folders and expects either one normal form, with
// backslashes and one at the end, or a refusal. Drive roots, share roots, relative paths and paths
// with dot parts are among the refused.
TEST(AppFolder, IsNormalisedOrRefused) {
    struct Case {
        const char* recorded;
        const char* normal;  // nullptr: refused
    } cases[] = {
        {"C:\\Vellora\\", "C:\\Vellora\\"},
        {"C:\\Vellora", "C:\\Vellora\\"},
        {" C:/Program Files//Vellora/ ", "C:\\Program Files\\Vellora\\"},
        {"\\\\ADMIN1\\share\\Vellora", "\\\\ADMIN1\\share\\Vellora\\"},
        {"", nullptr},
        {"   ", nullptr},
        {"C:\\", nullptr},
        {"C:", nullptr},
        {"C:\\\\", nullptr},
        {"\\", nullptr},
        {"\\Vellora\\", nullptr},
        {"Vellora\\", nullptr},
        {"..\\Vellora", nullptr},
        {"C:\\Vellora\\..\\", nullptr},
        {"C:\\.\\", nullptr},
        {"\\\\ADMIN1\\", nullptr},
        {"\\\\ADMIN1\\share\\", nullptr},
        {"\\\\\\x\\y\\z", nullptr},
        {"C:\\a\\D:\\b", nullptr},
    };
    for (const Case& c : cases) {
        // The function changes its argument in place, so each case works on its own copy.
        std::string folder = c.recorded;
        EXPECT_EQ(NormalizeAppFolder(folder), c.normal != nullptr) << c.recorded;
        // A refusal must also empty the string, leaving no folder to use by mistake.
        EXPECT_EQ(folder, c.normal ? c.normal : "") << c.recorded;
    }
}

}  // namespace
}  // namespace vl::setup
