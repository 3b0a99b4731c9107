// Message texts by code from the system's message table or a module's, or from a format string,
// with their insertion points filled.
#pragma once

#include "win32/types.h"

#include <cstdarg>

// lpBuffer is then an LPSTR* that receives a buffer of at least nSize bytes, freed with
// LocalFree.
inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
// "%1" and the like are left as they stand.
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
// lpSource is the module (null: the running program); with FORMAT_MESSAGE_FROM_SYSTEM as well,
// a code the module does not have is looked for in the system's table.
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
// Arguments is an array of DWORD_PTR, each a const char* for its insertion point.
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;

// Messages from a table end in CR LF; system texts do too. In the text, "%1" to "%99" (also
// written "%1!s!") take the inserts literally (an insert is never expanded again), "%%" is "%",
// "%n" a CR LF, "%0" ends the message without its line break, and "%" before any other
// character gives that character. Language 0 (the usual order) and the defaults 0x400 and
// 0x800 find the English texts. Returns the number of bytes written without the terminator;
// 0 on failure: ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_RESOURCE_LANG_NOT_FOUND for
// a language the table lacks, ERROR_INSUFFICIENT_BUFFER when the text and its terminator do not
// fit into nSize bytes, ERROR_INVALID_PARAMETER for inserts without an argument array, a format
// other than "!s!" or a maximum line width (the low byte of the flags), which nobody uses.
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                    LPSTR lpBuffer, DWORD nSize, va_list* Arguments);
