// The class library's growable arrays. They do not own what their pointers point to. An index
// outside the array throws std::out_of_range instead of corrupting memory.
#pragma once

#include "mfc/cstring.h"
#include "mfc/object.h"

#include <stdexcept>
#include <vector>

namespace vl::mfc {

template <typename T>
class GrowableArray : public CObject {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    // New elements are zero or empty; the growth step is a tuning knob without effect here.
    void SetSize(int nNewSize, int nGrowBy = -1) { m_items.resize(Index(nNewSize)); }
    void RemoveAll() { m_items.clear(); }

    T GetAt(int nIndex) const { return m_items.at(Index(nIndex)); }
    void SetAt(int nIndex, const T& newElement) { m_items.at(Index(nIndex)) = newElement; }
    T& ElementAt(int nIndex) { return m_items.at(Index(nIndex)); }
    T operator[](int nIndex) const { return GetAt(nIndex); }
    T& operator[](int nIndex) { return ElementAt(nIndex); }
    const T* GetData() const { return m_items.data(); }
    T* GetData() { return m_items.data(); }

    // Grows the array when the index is past its end.
    void SetAtGrow(int nIndex, const T& newElement) {
        if (Index(nIndex) >= m_items.size())
            m_items.resize(Index(nIndex) + 1);
        m_items[Index(nIndex)] = newElement;
    }
    int Add(const T& newElement) {
        m_items.push_back(newElement);
        return GetUpperBound();
    }
    // Past the end, the array first grows to the index.
    void InsertAt(int nIndex, const T& newElement, int nCount = 1) {
        if (Index(nIndex) > m_items.size())
            m_items.resize(Index(nIndex));
        m_items.insert(m_items.begin() + nIndex, Index(nCount), newElement);
    }
    void RemoveAt(int nIndex, int nCount = 1) {
        if (nIndex < 0 || nCount < 0 || Index(nIndex) + Index(nCount) > m_items.size())
            throw std::out_of_range("array index out of range");
        m_items.erase(m_items.begin() + nIndex, m_items.begin() + nIndex + nCount);
    }

private:
    static std::size_t Index(int value) {
        if (value < 0)
            throw std::out_of_range("negative array index or size");
        return static_cast<std::size_t>(value);
    }

    std::vector<T> m_items;
};

}  // namespace vl::mfc

class CObArray : public vl::mfc::GrowableArray<CObject*> {
    DECLARE_DYNAMIC(CObArray)
};

class CPtrArray : public vl::mfc::GrowableArray<void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

// The serialisable arrays store their count (CArchive::WriteCount), then each element.
class CStringArray : public vl::mfc::GrowableArray<CString> {
    DECLARE_SERIAL(CStringArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public vl::mfc::GrowableArray<DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CByteArray : public vl::mfc::GrowableArray<BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};
