// A program the process tests start in a world. It appends what it was asked for to the file
// named by VL_TEST_REPORT, one line each, and exits with the code it was asked for.
#include "win32/clipboard.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::ofstream Report() {
    const char* file = std::getenv("VL_TEST_REPORT");
    // Without VL_TEST_REPORT the lines go to /dev/null, so the program still runs and its exit
    // code keeps its meaning. Append mode keeps what earlier runs wrote.
    return std::ofstream(file ? file : "/dev/null", std::ios::app);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from null, so an unset variable reads as empty and is
    // reported as "VL_FOLDER=".
    return value ? value : "";
}

int SetClipboardText(const char* text) {
    if (!OpenClipboard(nullptr))
        return 2;
    EmptyClipboard();
    // The extra byte holds the terminator, which is how a reader of CF_TEXT finds the end: "abc"
    // takes 4 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    // Once this succeeds the block belongs to the clipboard and must not be freed or written here.
    bool set = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    return set ? 0 : 3;
}

int ReportClipboardText() {
    if (!OpenClipboard(nullptr))
        return 2;
    HANDLE data = GetClipboardData(CF_TEXT);
    // The text is copied out before CloseClipboard, while the clipboard's block is still valid to
    // read.
    Report() << (data ? static_cast<const char*>(GlobalLock(data)) : "<none>") << "\n";
    CloseClipboard();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        auto report = Report();
        for (int i = 2; i < argc; ++i)
            report << "[" << argv[i] << "]\n";
        return 0;
    }
    if (mode == "env") {
        auto report = Report();
        for (const char* name : {"VL_PROGRAM", "VL_COMMAND_LINE", "VL_FOLDER", "VL_MACHINE"})
            report << name << "=" << Environment(name) << "\n";
        report << "cwd=" << std::filesystem::current_path().string() << "\n";
        return 0;
    }
    if (mode == "exit")
        return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "sleep") {
        sleep(60);
        return 0;
    }
    if (mode == "clipboard-set")
        return SetClipboardText(argc > 2 ? argv[2] : "");
    if (mode == "clipboard-get")
        return ReportClipboardText();
    // An unknown mode gets a code apart from the clipboard failures 2 and 3.
    return 100;
}
