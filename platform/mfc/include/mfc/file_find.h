// The class library's file finder on FindFirstFile and FindNextFile. FindFile starts a search;
// each FindNextFile moves to the next entry and says whether another one follows, so the
// entry's attributes are read after the first FindNextFile:
//   BOOL more = finder.FindFile("C:\\Data\\*.ini");
//   while (more) { more = finder.FindNextFile(); ... finder.GetFilePath() ... }
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"
#include "win32/files.h"

class CFileFind : public CObject {
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;

    // FALSE when nothing matches; the last error is FindFirstFile's (2 for no match).
    virtual BOOL FindFile(LPCSTR pstrName = nullptr, DWORD dwUnused = 0);
    virtual BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    // The folder of the search pattern, made absolute, followed by the entry's name.
    CString GetFilePath() const;
    // The name without its extension.
    CString GetFileTitle() const;
    DWORD GetLength() const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    // The "." and ".." entries of a folder.
    BOOL IsDots() const;
    BOOL MatchesMask(DWORD dwMask) const;

private:
    HANDLE m_hContext;
    WIN32_FIND_DATA m_found;
    WIN32_FIND_DATA m_next;
    bool m_bFound = false;
    bool m_bNext = false;
    CString m_strRoot;
};
