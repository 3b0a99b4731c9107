// The system's window classes; EnsureGui registers them all.
#pragma once

namespace vl::mfc::detail {

void RegisterDialogClass();
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterScrollBarClass();
void RegisterUpDownClass();
void RegisterProgressClass();
void RegisterTabClass();
void RegisterPropertySheetClass();
void RegisterToolbarClass();

// Starts automation from the environment (VL_UI_SCRIPT) once the library is ready.
void StartAutomationFromEnvironment();

}  // namespace vl::mfc::detail
