// Where objects describe themselves for diagnostics: a file, or the standard error stream.
#pragma once

#include "win32/types.h"

class CFile;

class CDumpContext {
public:
    explicit CDumpContext(CFile* pFile = nullptr) : m_pFile(pFile) {}
    CDumpContext(const CDumpContext&) = delete;
    CDumpContext& operator=(const CDumpContext&) = delete;

    CDumpContext& operator<<(LPCSTR lpsz);
    CDumpContext& operator<<(const void* lp);

private:
    CFile* m_pFile;
};
