// install-with-setup: the shell tests' way to install the product in the world named by
// VL_WORLD, as an administrator does with VLSetup.exe on ADMIN1.
//   install-with-setup SERVER [--permissions DIGITS] [--authorizer NAME [--manager-authorizes]]
#include "testing/setup_runner.h"

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using vl::setup_runner::SetupRequest;
    SetupRequest request;
    int i = 1;
    if (argc > 1 && argv[1][0] != '-')
        request.server = argv[i++];
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--manager-authorizes") {
            request.managerAuthorizes = true;
        } else if ((option == "--permissions" || option == "--authorizer") && i + 1 < argc) {
            (option == "--permissions" ? request.permissions : request.authorizer) = argv[++i];
        } else {
            std::cerr << "usage: install-with-setup SERVER [--permissions DIGITS] "
                         "[--authorizer NAME [--manager-authorizes]]\n";
            return 2;
        }
    }
    std::string failure = vl::setup_runner::InstallWithSetup(request);
    if (!failure.empty()) {
        std::cerr << "install-with-setup: " << failure << "\n";
        return 1;
    }
    std::cout << "Installed on " << request.server << " with VLSetup.exe from ADMIN1\n";
    return 0;
}
