// Readable texts for system, messaging and directory failure codes, and the support sentence
// that ends every text about a misuse.
#pragma once

#include "library/build_kind.h"

#include <dapi/dapi.h>
#include <mapi/errors.h>
#include <win32/types.h>

#include <string>
#include <string_view>

namespace vl::library {

// The system's message for the code without its line break, then " (code)" in signed decimal.
std::string Win32ErrorText(DWORD code);

#if VL_BUILD_KIND != 0
// The text of a messaging result, then " (code)" in lowercase hexadecimal; with a record, a
// line feed, its component, ": " and its error text. The record is freed here.
std::string MapiErrorText(HRESULT code, LPMAPIERROR record = nullptr);
// Appends a line feed and MapiErrorText(code, record) to text.
void AppendMapiErrorText(std::string& text, HRESULT code, LPMAPIERROR record = nullptr);
// The directory API's message for the event with its substitution strings filled in, then
// " (code)" in lowercase hexadecimal. The caller still frees the event.
std::string DapiErrorText(const DAPI_EVENT& event);
#else
// The service's copy reports no error records and has no directory message library texts.
std::string MapiErrorText(HRESULT code);
void AppendMapiErrorText(std::string& text, HRESULT code);
// Event-log entries are single lines: the service passes its texts through this.
std::string ReplaceLineFeeds(std::string_view text, std::string_view replacement);
#endif

// "Please contact Kestrane at:", a separator and the product's support contact address.
std::string SupportContactText();

}  // namespace vl::library
