// The resource compiler: a script and its include folders in, a resource blob out.
//
// Scripts are UTF-8 text in a subset of the usual resource script language:
// - Preprocessor: #include "file" (the including file's folder, the script's folder, then the
//   include folders) and <file> (include folders only), object-like #define, #ifdef, #ifndef,
//   #else, #endif, #pragma once; // and /* */ comments. RC_INVOKED and the constants of
//   <rc/styles.h> and predefined_names.cpp are defined. Expressions: numbers (decimal, 0x; L
//   and U suffixes), names of defines, | & + - ~ and parentheses.
// - Names: a number (0 to 65535) or a string, given quoted or as a word that is no define.
//   String names and types are kept in upper case. Keywords may be written in any case.
// - Strings: escapes \n \t \r \0 \\ \" \' \xHH, "" for a quote; adjacent literals join.
// - LANGUAGE primary, sub sets the language of the resources that follow (without one they are
//   neutral); a LANGUAGE after a resource's type sets its own.
// - id DIALOG|DIALOGEX x, y, cx, cy with STYLE, EXSTYLE, CAPTION, FONT, MENU, CLASS, LANGUAGE;
//   controls CONTROL and the short forms (LTEXT, EDITTEXT, ...); in styles NOT removes bits.
// - id MENU|MENUEX with POPUP, MENUITEM "text", id [, options], MENUITEM SEPARATOR.
// - STRINGTABLE [LANGUAGE p, s] BEGIN id [,] "text" ... END.
// - MESSAGETABLE [LANGUAGE p, s] BEGIN code, "text" ... END: the code is the full 32-bit message
//   code; each text is stored followed by CR LF, as the message compiler ends messages.
// - id VERSIONINFO with its fixed statements, BLOCK "StringFileInfo" { BLOCK "040904b0"
//   { VALUE "name", "text" } } and BLOCK "VarFileInfo" { VALUE "Translation", lang, cp, ... }.
// - id ICON "file.ico", id BITMAP "file.bmp", id RCDATA "file" or { data }, id Type "file" or
//   { data }: files beside the file that names them, else in the include folders; in data,
//   numbers are 16-bit words (32-bit with L) and strings their bytes without terminator.
#pragma once

#include "compile_error.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::rc {

struct CompileOptions {
    std::filesystem::path script;
    std::vector<std::filesystem::path> includeDirs;
    std::vector<std::string> defines;  // "NAME" or "NAME=VALUE", VALUE being script text
};

struct CompileResult {
    std::vector<std::byte> blob;
    // Every file the result depends on: the script, its includes, the files of resources.
    std::vector<std::filesystem::path> dependencies;
};

// Throws CompileError at the first fault of the script.
CompileResult Compile(const CompileOptions& options);

}  // namespace vl::rc
