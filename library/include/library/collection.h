// An owning array of library objects that refreshes itself by mark and sweep: clear the marks,
// mark each element found again or created, delete the elements left unmarked.
#pragma once

#include <mfc/arrays.h>
#include <mfc/object.h>

#include <string>

namespace vl::library {

class CCollection : public CObArray {
    DECLARE_SERIAL(CCollection)
public:
    // The class of the elements CreateElement makes, and the class of the user data each new
    // element gets (nullptr: none). A collection made by dynamic creation has neither.
    explicit CCollection(CRuntimeClass* elementClass = nullptr,
                         CRuntimeClass* userDataClass = nullptr);
    // Deletes every element.
    ~CCollection() override;

    // The element count as a 32-bit word, then each element. Loading replaces the elements by
    // new ones of the element class, so both sides need the same element and user-data classes.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // nullptr for an index outside 0 to GetSize() - 1.
    CObject* GetAt(int index) const;
    // The collection owns the element from now on; nullptr is not added (-1).
    int Add(CObject* element);
    // A new element of the element class, with user data of the user-data class, appended;
    // nullptr without an element class or when the class cannot be created.
    CObject* CreateElement();
    // Deletes the element; an index outside the collection is ignored.
    void RemoveAt(int index);
    void RemoveAll();
    // Creates elements until there are count; never removes any.
    void EnsureCount(int count);
    // Clears the mark of every element that is a CUserData; other elements are left alone.
    void ClearMarks();
    // Deletes every CUserData element whose mark is clear and returns the count left; elements
    // of other classes stay.
    int RemoveUnmarked();

    CRuntimeClass* GetElementClass() const { return m_elementClass; }
    CRuntimeClass* GetUserDataClass() const { return m_userDataClass; }
    void SetUserDataClass(CRuntimeClass* userDataClass) { m_userDataClass = userDataClass; }
    const std::string& GetErrorText() const { return m_errorText; }
    void SetErrorText(const std::string& text) { m_errorText = text; }

protected:
    std::string m_errorText;

private:
    // Owned elements change only through the operations above.
    using CObArray::ElementAt;
    using CObArray::InsertAt;
    using CObArray::SetAt;
    using CObArray::SetAtGrow;
    using CObArray::SetSize;
    using CObArray::operator[];

    CRuntimeClass* m_elementClass = nullptr;
    CRuntimeClass* m_userDataClass = nullptr;
};

}  // namespace vl::library
