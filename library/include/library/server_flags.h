// Setup's user data on every server of every site: install here, remove the earlier
// installation here first.
#pragma once

#include "library/user_data.h"

namespace vl::library {

// The two flags are not archived: the element stores only what CUserData stores.
class CUDServerFlags : public CUserData {
    DECLARE_SERIAL(CUDServerFlags)
public:
    CUDServerFlags() = default;

    bool GetInstall() const { return m_install; }
    void SetInstall(bool install) { m_install = install; }
    bool GetRemove() const { return m_remove; }
    void SetRemove(bool remove) { m_remove = remove; }

private:
    bool m_install = false;
    bool m_remove = false;
};

}  // namespace vl::library
