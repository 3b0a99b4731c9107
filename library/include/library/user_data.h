// The base of the library's elements: the last failure's text, a mark for refreshes by mark
// and sweep, and a user-data object that the element's owner chooses.
#pragma once

#include <mfc/object.h>

#include <string>

namespace vl::library {

class CUserData : public CObject {
    DECLARE_SERIAL(CUserData)
public:
    CUserData() = default;
    // Deletes the user data when this element owns it.
    ~CUserData() override;

    // Stores or loads the user data through its own Serialize; nothing without user data.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    // Drops this element's user data, copies the other's error text and refers to the other's
    // user data without owning it: only the other deletes it.
    virtual void CopyFrom(const CUserData& other);

    // Creates and owns an object of the class, unless this element owns one already: then it
    // returns nullptr and keeps the old one. nullptr also for a class without a creation
    // function.
    CObject* CreateUserData(CRuntimeClass* userDataClass);
    // Deletes owned user data; afterwards there is none.
    void DeleteUserData();
    CObject* GetUserData() const { return m_userData; }
    bool HasUserData() const { return m_userData != nullptr; }

    bool IsMarked() const { return m_mark; }
    void SetMark(bool mark = true) { m_mark = mark; }
    void ClearMark() { m_mark = false; }

    const std::string& GetErrorText() const { return m_errorText; }
    // Owners copy the text of an object that failed for them into the element.
    void SetErrorText(const std::string& text) { m_errorText = text; }

protected:
    std::string m_errorText;

private:
    CObject* m_userData = nullptr;
    bool m_ownsUserData = false;
    bool m_mark = false;
};

}  // namespace vl::library
