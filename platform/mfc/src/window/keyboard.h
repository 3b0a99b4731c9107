// The keyboard: the key state the program's windows have seen, the translation of Qt's key
// events into WM_KEYDOWN and WM_CHAR, and the dialog keys (Enter, Escape) that the dialog
// manager takes before a control sees them.
#pragma once

#include "mfc/window_types.h"

#include <Qt>

#include <memory>
#include <string>

class QKeyEvent;
class QWidget;

namespace vl::mfc::detail {

enum KeyModifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

void InstallInputFilter();

int VirtualKeyOf(int qtKey);
int QtKeyOf(int virtualKey);
Qt::KeyboardModifiers QtModifiersOf(unsigned modifiers);
unsigned ModifiersOf(Qt::KeyboardModifiers modifiers);
void SetKeyDown(int virtualKey, bool down);
bool IsKeyDown(int virtualKey);
unsigned HeldModifiers();

// The characters a key press types (what TranslateMessage would make of it).
std::u32string CharactersOfKey(int virtualKey, unsigned modifiers);
// A key event as Qt would deliver it for a key press or release.
std::unique_ptr<QKeyEvent> MakeKeyEvent(bool press, int virtualKey, unsigned modifiers,
                                        const std::u32string& text);

// Enter and Escape as the dialog manager takes them: the default button (or the focused push
// button) and Cancel. FALSE when the key belongs to the control.
bool HandleDialogKey(HWND focus, int virtualKey);

// Sends a key press to the window the way a person's would arrive: as a Qt key event to its
// widget, which the input filter then turns into messages.
void PressKeyOn(HWND target, int virtualKey, unsigned modifiers, const std::u32string& text);

// The focus as the windows of this process know it.
void NoteFocus(HWND hwnd);
HWND CurrentFocus();

}  // namespace vl::mfc::detail
