// Property pages that are not the class library's own: a dialog template of some module (an
// extension library), in a chosen language, run by that module's dialog procedure, which gets
// the page's parameter with WM_INITDIALOG. The window is a child of the sheet, as every page's
// is; its messages belong to its procedure, so the sheet tells the page object itself what
// happens (activation, Apply, Help) instead of sending the page window notifications.
#pragma once

#include "mfc/property_sheet.h"

#include <rc/dialog_template.h>

#include <optional>
#include <string>

namespace vl::mfc {

// The module's dialog template of that language; without one of that language, the template
// of any language (as a neutral FindResourceEx finds it). nullopt with the error of
// FindResourceEx when the module has no such template.
std::optional<vl::rc::DialogTemplate> FindDialogTemplateInLanguage(HINSTANCE module,
                                                                   LPCSTR templateName,
                                                                   WORD language);

}  // namespace vl::mfc

class CProcedurePropertyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CProcedurePropertyPage)
public:
    // The template name may be MAKEINTRESOURCE(id); the caption is the tab's text.
    CProcedurePropertyPage(HINSTANCE module, LPCSTR templateName, DLGPROC dialogProc,
                           LPARAM initParam, WORD language, std::string caption);
    ~CProcedurePropertyPage() override;

    HINSTANCE Module() const { return m_module; }
    WORD Language() const { return m_language; }
    LPCSTR TemplateName() const;
    std::optional<vl::rc::DialogTemplate> FindTemplate() const;

    // Makes the page window, hidden, as a child of the sheet window; its procedure has had
    // WM_INITDIALOG. FALSE when the template is missing or the window cannot be made.
    BOOL CreatePage(HWND sheet);

    // The page's data is its procedure's: activation and leaving do no data exchange here.
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    // The sheet's Help button while the page is current.
    virtual void OnHelp();

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend struct ProcedurePageAccess;
    HINSTANCE m_module;
    std::optional<WORD> m_templateId;
    std::string m_templateText;
    DLGPROC m_dialogProc;
    LPARAM m_initParam;
    WORD m_language;
    std::string m_title;
};
