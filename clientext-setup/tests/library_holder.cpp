// A program that keeps a library loaded, as a running mail client keeps its extensions: it
// loads the library (argument 1), says so by creating a file (argument 2) and frees it once a
// second file (argument 3) exists, or after a minute.
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/module.h>
#include <win32/time.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    HMODULE library = LoadLibrary(argv[1]);
    if (!library)
        return 1;
    HANDLE held = CreateFile(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    for (int i = 0; i < 600 && GetFileAttributes(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    FreeLibrary(library);
    return 0;
}
