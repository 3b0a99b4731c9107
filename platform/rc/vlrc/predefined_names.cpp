// Predefined names of the resource compiler.
#include "predefined_names.h"

#include "preprocessor.h"
#include "rc/styles.h"

#include <cstdint>
#include <span>

namespace vl::rc {

namespace {

// Gives every script its built-in constants. Two tables, one generated from the style list and one
// written out here, are walked once and entered into the preprocessor as number macros. This has
// to happen before the script is opened and before command-line definitions, which may then
// replace an entry.
struct Name {
    const char* name;
    std::int64_t value;
};

#define VL_RC_STYLE_NAME(name, value) {#name, value},
// VL_RC_STYLES applies the macro to each style, so #name yields the spelling and value the number.
// A style added to that list becomes known to scripts without a change here.
constexpr Name kStyles[] = {VL_RC_STYLES(VL_RC_STYLE_NAME)};
#undef VL_RC_STYLE_NAME

// Only scripts use these; C++ code has them from the stand-ins that define their meaning.
constexpr Name kScriptNames[] = {
    {"RC_INVOKED", 1},
    {"TRUE", 1},
    {"FALSE", 0},
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDHELP", 9},
    {"IDC_STATIC", -1},
    {"LANG_NEUTRAL", 0x00},
    {"LANG_ENGLISH", 0x09},
    {"SUBLANG_NEUTRAL", 0x00},
    {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_ENGLISH_US", 0x01},
    {"VS_VERSION_INFO", 1},
    {"VS_FFI_FILEFLAGSMASK", 0x3F},
    {"VS_FF_DEBUG", 0x01},
    {"VS_FF_PRERELEASE", 0x02},
    {"VOS__WINDOWS32", 0x00000004},
    {"VOS_NT_WINDOWS32", 0x00040004},
    {"VFT_UNKNOWN", 0},
    {"VFT_APP", 1},
    {"VFT_DLL", 2},
    {"VFT2_UNKNOWN", 0},
    {"MFT_STRING", 0x0000},
    {"MFT_MENUBARBREAK", 0x0020},
    {"MFT_MENUBREAK", 0x0040},
    {"MFT_RADIOCHECK", 0x0200},
    {"MFT_SEPARATOR", 0x0800},
    {"MFT_RIGHTJUSTIFY", 0x4000},
    {"MFS_ENABLED", 0x0000},
    {"MFS_GRAYED", 0x0003},
    {"MFS_DISABLED", 0x0003},
    {"MFS_CHECKED", 0x0008},
    {"MFS_DEFAULT", 0x1000},
};

}  // namespace

void DefinePredefinedNames(Preprocessor& preprocessor) {
    // Spans let one loop take two arrays of different lengths. If a name stood in both, the second
    // table would win, because DefineNumber overwrites.
    for (auto names : {std::span<const Name>(kStyles), std::span<const Name>(kScriptNames)}) {
        for (const auto& [name, value] : names) {
            preprocessor.DefineNumber(name, value);
        }
    }
}

}  // namespace vl::rc
