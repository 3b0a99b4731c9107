// The string list as a doubly linked list; a position is a node.
#include "mfc/string_list.h"

#include "mfc/archive.h"

#include <stdexcept>

// A doubly linked list of strings in which a POSITION is the address of a node. Insertions all go
// through Link and removals through Unlink, which together keep the head, the tail, the
// neighbours' links and the count in step. A position stays valid while other nodes come and go,
// but not after its own node is removed. Using a null position as a node throws, and so does
// reading the head or tail of an empty list.
IMPLEMENT_SERIAL(CStringList, CObject, 0)

struct CStringList::Node : __POSITION {
    Node* pNext = nullptr;
    Node* pPrev = nullptr;
    CString data;
};

CStringList::Node* CStringList::NodeOf(POSITION position) {
    if (!position)
        throw std::invalid_argument("string list position is null");
    // Only the null case can be detected; the caller must pass a position that came from this list
    // and is still in it.
    return static_cast<Node*>(position);
}

CStringList::CStringList(int) {}

CStringList::~CStringList() {
    RemoveAll();
}

// Both neighbours must be adjacent in the list. A null pPrev makes the new node the head and a
// null pNext makes it the tail, so an empty list, with both null, gets one node that is both.
CStringList::Node* CStringList::Link(Node* pPrev, Node* pNext, const CString& newElement) {
    auto* node = new Node;
    node->data = newElement;
    node->pPrev = pPrev;
    node->pNext = pNext;
    (pPrev ? pPrev->pNext : m_pHead) = node;
    (pNext ? pNext->pPrev : m_pTail) = node;
    ++m_nCount;
    return node;
}

void CStringList::Unlink(Node* pNode) {
    (pNode->pPrev ? pNode->pPrev->pNext : m_pHead) = pNode->pNext;
    (pNode->pNext ? pNode->pNext->pPrev : m_pTail) = pNode->pPrev;
    --m_nCount;
    // Deleted last, because the lines above still read its links.
    delete pNode;
}

CString& CStringList::GetHead() {
    return NodeOf(m_pHead)->data;
}

const CString& CStringList::GetHead() const {
    return NodeOf(m_pHead)->data;
}

CString& CStringList::GetTail() {
    return NodeOf(m_pTail)->data;
}

const CString& CStringList::GetTail() const {
    return NodeOf(m_pTail)->data;
}

CString CStringList::RemoveHead() {
    // Copied before Unlink deletes the node that holds the string. On an empty list GetHead throws
    // here, before anything is changed.
    CString value = GetHead();
    Unlink(m_pHead);
    return value;
}

CString CStringList::RemoveTail() {
    CString value = GetTail();
    Unlink(m_pTail);
    return value;
}

POSITION CStringList::AddHead(const CString& newElement) {
    return Link(nullptr, m_pHead, newElement);
}

POSITION CStringList::AddTail(const CString& newElement) {
    return Link(m_pTail, nullptr, newElement);
}

void CStringList::AddTail(const CStringList* pNewList) {
    // Counted first, so a list appended to itself is doubled once.
    int count = pNewList->m_nCount;
    Node* node = pNewList->m_pHead;
    for (int i = 0; i < count; ++i, node = node->pNext)
        AddTail(node->data);
}

void CStringList::RemoveAll() {
    while (m_pHead)
        Unlink(m_pHead);
}

POSITION CStringList::GetHeadPosition() const {
    return m_pHead;
}

POSITION CStringList::GetTailPosition() const {
    return m_pTail;
}

CString& CStringList::GetNext(POSITION& rPosition) {
    Node* node = NodeOf(rPosition);
    // The position moves on before the string is returned, so a loop may remove the node it has
    // just visited. After the tail it becomes null, which ends the loop.
    rPosition = node->pNext;
    return node->data;
}

const CString& CStringList::GetNext(POSITION& rPosition) const {
    // The cast only reuses the other overload, which changes the caller's position and nothing in
    // the list.
    return const_cast<CStringList*>(this)->GetNext(rPosition);
}

CString& CStringList::GetPrev(POSITION& rPosition) {
    Node* node = NodeOf(rPosition);
    rPosition = node->pPrev;
    return node->data;
}

const CString& CStringList::GetPrev(POSITION& rPosition) const {
    return const_cast<CStringList*>(this)->GetPrev(rPosition);
}

CString& CStringList::GetAt(POSITION position) {
    return NodeOf(position)->data;
}

const CString& CStringList::GetAt(POSITION position) const {
    return NodeOf(position)->data;
}

void CStringList::SetAt(POSITION pos, const CString& newElement) {
    NodeOf(pos)->data = newElement;
}

void CStringList::RemoveAt(POSITION position) {
    Unlink(NodeOf(position));
}

POSITION CStringList::InsertBefore(POSITION position, const CString& newElement) {
    if (!position)
        return AddHead(newElement);
    Node* node = NodeOf(position);
    return Link(node->pPrev, node, newElement);
}

POSITION CStringList::InsertAfter(POSITION position, const CString& newElement) {
    if (!position)
        return AddTail(newElement);
    Node* node = NodeOf(position);
    return Link(node, node->pNext, newElement);
}

POSITION CStringList::Find(const CString& searchValue, POSITION startAfter) const {
    // The search begins after the given node, so passing the last result back finds the next match
    // instead of the same one.
    Node* node = startAfter ? NodeOf(startAfter)->pNext : m_pHead;
    for (; node; node = node->pNext) {
        if (node->data == searchValue)
            return node;
    }
    return nullptr;
}

POSITION CStringList::FindIndex(int nIndex) const {
    // Indexes run from 0 to the count less one; anything else gives null, not an exception.
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    Node* node = m_pHead;
    while (nIndex-- > 0)
        node = node->pNext;
    return node;
}

void CStringList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        for (Node* node = m_pHead; node; node = node->pNext)
            ar << node->data;
        return;
    }
    // Loading replaces the contents. The count comes first in the archive, so it must be read
    // before the strings, in the order they were written.
    RemoveAll();
    for (DWORD count = ar.ReadCount(); count > 0; --count) {
        CString value;
        ar >> value;
        AddTail(value);
    }
}
