// Run-time classes and archive forms of the arrays.
#include "mfc/arrays.h"

#include "mfc/archive.h"

// Gives the array classes their run-time class data and stores three of them in archives. The
// string, DWORD and byte arrays share one template, which writes the count and then the elements
// in order, and reads them back the same way.
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)

namespace {

template <typename T>
void SerializeElements(vl::mfc::GrowableArray<T>& array, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(array.GetSize()));
        for (int i = 0; i < array.GetSize(); ++i)
            ar << array.GetAt(i);
        return;
    }
    DWORD count = ar.ReadCount();
    array.RemoveAll();
    for (DWORD i = 0; i < count; ++i) {
        // Elements are added as they are read, with no space reserved from the count, so a count
        // larger than the data ends in an archive exception. The array then keeps the elements
        // read so far.
        T element{};
        ar >> element;
        array.Add(element);
    }
}

}  // namespace

void CStringArray::Serialize(CArchive& ar) {
    SerializeElements(*this, ar);
}

void CDWordArray::Serialize(CArchive& ar) {
    SerializeElements(*this, ar);
}

void CByteArray::Serialize(CArchive& ar) {
    SerializeElements(*this, ar);
}
