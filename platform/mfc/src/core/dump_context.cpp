// Diagnostic output of objects.
#include "mfc/dump_context.h"

#include "mfc/file.h"

#include <cstdio>
#include <cstring>

// Writes diagnostic text to the file when one is set, else to stderr; pointers are formatted first
// and take the same path.
CDumpContext& CDumpContext::operator<<(LPCSTR lpsz) {
    if (!lpsz)
        lpsz = "(null)";
    if (m_pFile)
        m_pFile->Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
    else
        std::fputs(lpsz, stderr);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* lp) {
    char text[32];
    std::snprintf(text, sizeof text, "$%p", lp);
    return *this << text;
}
