// The language of the mail client that hosts a form, found through the program that owns the
// client's window, and the files the form reads beside its own program.
#pragma once

#include <library/environment.h>
#include <mfc/window_types.h>
#include <win32/types.h>

#include <string>

namespace vl::forms {

// The primary language identifier (10 bits) of the program that owns host, from its version
// resource, or for the client "outlook" above version 8 from its "LastUILanguage"; 0 when it
// cannot be found.
DWORD DetectHostLanguage(HWND host, library::CEnvironment& environment);

// The folder of the running program, with its trailing backslash.
std::string ProgramFolder();

// The language file of the identifier: the program folder, the language's name and ".INI".
// An identifier that is none of the 48 languages keeps English. languageIndex receives the
// index of the language chosen.
std::string LanguageFilePath(DWORD languageId, int& languageIndex);

}  // namespace vl::forms
