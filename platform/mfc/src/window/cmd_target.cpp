// Command targets and the search of message maps.
#include "mfc/cmd_target.h"

#include "mfc/controls.h"
#include "mfc/gdi.h"
#include "wait_cursor_state.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace vl::mfc {

const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, UINT code, UINT id) {
    for (; map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* entry = map->entries; entry->thunk; ++entry) {
            if (entry->message == message && entry->code == code && id >= entry->id &&
                id <= entry->lastId)
                return entry;
        }
    }
    return nullptr;
}

CScrollBar* ScrollBarOfMessage(LPARAM lParam) {
    // The sender may be an up-down control, which the handlers of the class library also get
    // as a CScrollBar*: they compare it with their controls and use it only as a CWnd.
    return reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
}

CDC* DcOfMessage(WPARAM wParam) {
    return CDC::FromHandle(reinterpret_cast<HDC>(wParam));
}

}  // namespace vl::mfc

const vl::mfc::MessageMap* CCmdTarget::GetThisMessageMap() {
    static const vl::mfc::MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const vl::mfc::MessageMap map = {nullptr, entries};
    return &map;
}

const vl::mfc::MessageMap* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const vl::mfc::MessageMapEntry* entry =
        vl::mfc::FindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!entry)
        return FALSE;
    LRESULT result = 0;
    entry->thunk(this, {WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0,
                        &result});
    return TRUE;
}

void CCmdTarget::BeginWaitCursor() {
    vl::mfc::detail::ChangeWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
    vl::mfc::detail::ChangeWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
    vl::mfc::detail::ChangeWaitCursor(0);
}
