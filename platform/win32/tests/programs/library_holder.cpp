// A program the module tests start in a world: it loads the libraries named on its command line,
// appends "loaded" (or the failed name and code) to the file named by VL_TEST_REPORT, and waits
// to be ended, holding them.
#include "win32/last_error.h"
#include "win32/module.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::ofstream report(std::getenv("VL_TEST_REPORT"), std::ios::app);
    for (int i = 1; i < argc; ++i) {
        if (!LoadLibrary(argv[i])) {
            report << argv[i] << " " << GetLastError() << std::endl;
            return 1;
        }
    }
    report << "loaded" << std::endl;
    sleep(60);
    return 0;
}
