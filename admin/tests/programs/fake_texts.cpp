// Stands for the language manager in the launch tests: appends the command line it was given
// and its working folder to the file VLADMIN_TEST_REPORT names, and ends with the exit code
// VLADMIN_TEST_EXIT gives (1 without one, as a language manager closed without saving).
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    auto text = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    std::ofstream report(text("VLADMIN_TEST_REPORT"), std::ios::app);
    report << text("VL_COMMAND_LINE") << "\n" << text("VL_FOLDER") << "\n";
    const std::string code = text("VLADMIN_TEST_EXIT");
    return code.empty() ? 1 : std::atoi(code.c_str());
}
