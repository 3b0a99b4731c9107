// The class library's exceptions: thrown as pointers to heap objects, ended with Delete().
//   try { ... } catch (CFileException* e) { ...; e->Delete(); }
#pragma once

#include "mfc/object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // Only the library's throw functions make auto-deleting exceptions, so Delete() on one that
    // lives on the stack (an Open's error out-parameter) leaves it alone.
    explicit CException(BOOL bAutoDelete = FALSE) : m_bAutoDelete(bAutoDelete) {}
    void Delete();

    BOOL m_bAutoDelete;
};

// A system object (an event or a mutex) could not be created.
class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL bAutoDelete = FALSE) : CException(bAutoDelete) {}
};

[[noreturn]] void AfxThrowResourceException();
