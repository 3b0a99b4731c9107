// The class library's list of strings, walked by positions. A position stays valid until its
// element is removed.
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"

struct __POSITION {};
using POSITION = __POSITION*;

class CStringList : public CObject {
    DECLARE_SERIAL(CStringList)
public:
    // The block size is the class library's allocation step; it changes nothing here.
    explicit CStringList(int nBlockSize = 10);
    ~CStringList() override;

    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The list must not be empty for these.
    CString& GetHead();
    const CString& GetHead() const;
    CString& GetTail();
    const CString& GetTail() const;
    CString RemoveHead();
    CString RemoveTail();

    POSITION AddHead(const CString& newElement);
    POSITION AddTail(const CString& newElement);
    // Appends copies of another list's strings.
    void AddTail(const CStringList* pNewList);
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The element at the position; the position moves on (nullptr after the last).
    CString& GetNext(POSITION& rPosition);
    const CString& GetNext(POSITION& rPosition) const;
    CString& GetPrev(POSITION& rPosition);
    const CString& GetPrev(POSITION& rPosition) const;
    CString& GetAt(POSITION position);
    const CString& GetAt(POSITION position) const;
    void SetAt(POSITION pos, const CString& newElement);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, const CString& newElement);
    POSITION InsertAfter(POSITION position, const CString& newElement);

    // The first element equal to the value (exact comparison) after startAfter, or nullptr.
    POSITION Find(const CString& searchValue, POSITION startAfter = nullptr) const;
    // The position of the element with that index, or nullptr.
    POSITION FindIndex(int nIndex) const;

    // The count (CArchive::WriteCount), then each string.
    void Serialize(CArchive& ar) override;

private:
    struct Node;
    static Node* NodeOf(POSITION position);
    Node* Link(Node* pPrev, Node* pNext, const CString& newElement);
    void Unlink(Node* pNode);

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int m_nCount = 0;
};
