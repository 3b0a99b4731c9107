// The wait cursor for the life of an object: CWaitCursor wait; ... long work ...
#pragma once

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows it again after something (a message box) changed the cursor.
    void Restore();
};

namespace vl::mfc {

// How many wait cursors are in effect (0: the normal cursor).
int WaitCursorDepth();

}  // namespace vl::mfc
