// The exception base and the resource exception.
#include "mfc/exception.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CResourceException, CException)

void CException::Delete() {
    if (m_bAutoDelete)
        delete this;
}

void AfxThrowResourceException() {
    throw new CResourceException(TRUE);
}
