// The class library's command target and its message maps: the table that routes a window's
// messages, commands (WM_COMMAND by id and notification code) and notifications (WM_NOTIFY by
// id and code) to member functions.
//
//   class CMyDialog : public CDialog {
//       ...
//       afx_msg void OnAdd();
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//       ON_BN_CLICKED(1112, OnAdd)
//       ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// A handler that is found ends the message; it calls Default() (in a CWnd) to have the standard
// behaviour as well. Maps are searched from the class to its bases, the first match wins.
#pragma once

#include "mfc/object.h"
#include "mfc/window_messages.h"
#include "mfc/window_types.h"

class CCmdTarget;
class CDC;
class CScrollBar;

#define afx_msg

namespace vl::mfc {

// The message a handler is called for.
struct MessageArgs {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT* result;
};

// Calls the member function with the arguments unpacked from the message.
using MessageThunk = void (*)(CCmdTarget* target, const MessageArgs& args);

struct MessageMapEntry {
    // WM_COMMAND for commands and control notifications, WM_NOTIFY for notifications, else the
    // window message the entry handles (code and ids 0).
    UINT message;
    UINT code;
    UINT id;
    UINT lastId;
    MessageThunk thunk;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;  // ends with an entry whose thunk is null
};

// The first entry of the class or its bases for the message, code and id; nullptr when none.
const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, UINT code, UINT id);

// The handler arguments that are window objects, for the map macros.
CScrollBar* ScrollBarOfMessage(LPARAM lParam);
CDC* DcOfMessage(WPARAM wParam);

}  // namespace vl::mfc

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command (nCode 0) or a control notification to the message map; TRUE when a
    // handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

    // The wait cursor over all windows until the matching EndWaitCursor.
    void BeginWaitCursor();
    void EndWaitCursor();
    // Shows the wait cursor again after something (a message box) changed it.
    void RestoreWaitCursor();

protected:
    static const vl::mfc::MessageMap* GetThisMessageMap();
    virtual const vl::mfc::MessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                \
protected:                                                   \
    static const ::vl::mfc::MessageMap* GetThisMessageMap(); \
    const ::vl::mfc::MessageMap* GetMessageMap() const override;

// clang-format off
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                          \
    const ::vl::mfc::MessageMap* theClass::GetMessageMap() const {      \
        return GetThisMessageMap();                                     \
    }                                                                   \
    const ::vl::mfc::MessageMap* theClass::GetThisMessageMap() {        \
        using ThisClass [[maybe_unused]] = theClass;                    \
        using TheBaseClass = baseClass;                                 \
        static const ::vl::mfc::MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                               \
            {0, 0, 0, 0, nullptr}};                                     \
        static const ::vl::mfc::MessageMap map = {                      \
            &TheBaseClass::GetThisMessageMap, entries};                 \
        return &map;                                                    \
    }
// clang-format on

#define VL_MFC_THUNK(call)                                                  \
    [](CCmdTarget* target, const ::vl::mfc::MessageArgs& args) {            \
        [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(target); \
        call;                                                               \
    }

// Commands (menu items, buttons) and control notifications by id and code.
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), VL_MFC_THUNK(self->memberFxn())},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                       \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), \
     VL_MFC_THUNK(self->memberFxn(LOWORD(args.wParam)))},
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                 \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     VL_MFC_THUNK(self->memberFxn())},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                       \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast), \
     VL_MFC_THUNK(self->memberFxn(LOWORD(args.wParam)))},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)

// WM_NOTIFY by code and control id: memberFxn(NMHDR* pNotifyStruct, LRESULT* pResult).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                 \
    {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), \
     VL_MFC_THUNK(self->memberFxn(reinterpret_cast<NMHDR*>(args.lParam), args.result))},

// Window messages, to the handlers of the fixed names.
#define ON_WM_TIMER() \
    {WM_TIMER, 0, 0, 0, VL_MFC_THUNK(self->OnTimer(static_cast<UINT_PTR>(args.wParam)))},
#define ON_WM_CHAR()   \
    {WM_CHAR, 0, 0, 0, \
     VL_MFC_THUNK(     \
         self->OnChar(static_cast<UINT>(args.wParam), LOWORD(args.lParam), HIWORD(args.lParam)))},
#define ON_WM_KEYDOWN()                                                                \
    {WM_KEYDOWN, 0, 0, 0,                                                              \
     VL_MFC_THUNK(self->OnKeyDown(static_cast<UINT>(args.wParam), LOWORD(args.lParam), \
                                  HIWORD(args.lParam)))},
#define ON_WM_VSCROLL()                                                     \
    {WM_VSCROLL, 0, 0, 0,                                                   \
     VL_MFC_THUNK(self->OnVScroll(LOWORD(args.wParam), HIWORD(args.wParam), \
                                  ::vl::mfc::ScrollBarOfMessage(args.lParam)))},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, VL_MFC_THUNK(self->OnClose())},
#define ON_WM_CHILDACTIVATE() {WM_CHILDACTIVATE, 0, 0, 0, VL_MFC_THUNK(self->OnChildActivate())},
#define ON_WM_ERASEBKGND()   \
    {WM_ERASEBKGND, 0, 0, 0, \
     VL_MFC_THUNK(*args.result = self->OnEraseBkgnd(::vl::mfc::DcOfMessage(args.wParam)))},
