// Elements with a mark and attachable user data.
#include "library/user_data.h"

#include "library/server_flags.h"

#include <mfc/archive.h>

namespace vl::library {

// Both classes need their runtime class here, because CreateUserData makes its object from a
// CRuntimeClass through CreateObject.
IMPLEMENT_SERIAL(CUserData, CObject, 1)
IMPLEMENT_SERIAL(CUDServerFlags, CUserData, 1)

CUserData::~CUserData() {
    DeleteUserData();
}

void CUserData::Serialize(CArchive& ar) {
    // The archive holds no sign of whether user data is there, so the loading element must already
    // have user data of the same class.
    if (m_userData)
        m_userData->Serialize(ar);
}

void CUserData::AssertValid() const {}

void CUserData::Dump(CDumpContext&) const {}

void CUserData::CopyFrom(const CUserData& other) {
    // Without this exit, copying an element onto itself would delete the user data it is about to
    // take over.
    if (&other == this)
        return;
    DeleteUserData();
    m_errorText = other.m_errorText;
    m_userData = other.m_userData;
    // The copy borrows the pointer, so the owner must keep the object for as long as the copy uses
    // it.
    m_ownsUserData = false;
}

CObject* CUserData::CreateUserData(CRuntimeClass* userDataClass) {
    if (m_ownsUserData || !userDataClass)
        return nullptr;
    CObject* created = userDataClass->CreateObject();
    if (!created)
        return nullptr;
    m_userData = created;
    m_ownsUserData = true;
    return created;
}

void CUserData::DeleteUserData() {
    if (m_ownsUserData)
        delete m_userData;
    m_userData = nullptr;
    m_ownsUserData = false;
}

}  // namespace vl::library
