// The language manager's arguments: "/language=NAME" and "/servers=A,B" anywhere in the text.
#pragma once

#include "mfc/cstring.h"
#include "mfc/string_list.h"

// TRUE with the language and the servers (at least one) filled; FALSE with the message to show.
// The language becomes a file name on every server's share, so it may hold no path separator,
// "..", ":" or control character; a server name none of "\", "/" or a control character.
BOOL ParseLanguageManagerCommandLine(const CString& arguments, CString& language,
                                     CStringList& servers, CString& message);
