// A program the file tests start in a world:
//   files_helper sleep SECONDS                     runs (holding its own file) until killed
//   files_helper folder                            prints its current folder
//   files_helper attributes PATH                   prints the attributes of PATH in hex
//   files_helper ini FILE SECTION PREFIX COUNT     writes PREFIX1..PREFIXn=n into FILE
//   files_helper create PATH TEXT                  makes a new file PATH holding TEXT
//   files_helper delete PATH                       deletes the file PATH
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "sleep" && argc == 3) {
        for (int left = std::atoi(argv[2]); left > 0; --left)
            sleep(1);
        return 0;
    }
    if (command == "folder") {
        char folder[MAX_PATH];
        if (GetCurrentDirectory(MAX_PATH, folder) == 0)
            return 1;
        std::printf("%s\n", folder);
        return 0;
    }
    if (command == "attributes" && argc == 3) {
        std::printf("%X\n", GetFileAttributes(argv[2]));
        return 0;
    }
    if (command == "ini" && argc == 6) {
        int count = std::atoi(argv[5]);
        for (int i = 1; i <= count; ++i) {
            std::string key = argv[4] + std::to_string(i);
            if (!WritePrivateProfileString(argv[3], key.c_str(), std::to_string(i).c_str(),
                                           argv[2]))
                return 1;
        }
        return 0;
    }
    if (command == "create" && argc == 4) {
        HANDLE file = CreateFile(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        DWORD written = 0;
        BOOL wrote =
            WriteFile(file, argv[3], static_cast<DWORD>(std::strlen(argv[3])), &written, nullptr);
        return CloseHandle(file) && wrote ? 0 : 1;
    }
    if (command == "delete" && argc == 3)
        return DeleteFile(argv[2]) ? 0 : 1;
    std::fprintf(stderr,
                 "usage: files_helper sleep SECONDS | folder | attributes PATH | ini FILE SECTION "
                 "PREFIX N | create PATH TEXT | delete PATH\n");
    return 2;
}
