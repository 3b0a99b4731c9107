// Accelerator letters for labels that are only known at run time (translated or renamed property
// names): each label of one dialog gets the first letter or digit that no earlier label took, and
// with a reference control it is shortened until it fits. Window programs only.
#pragma once

#include <mfc/cstring.h>

#include <array>

class CWnd;

namespace vl::library {

class CCaptionAccelerator {
public:
    static constexpr int kCandidateCount = 36;
    // The pixels a label may pass its control's width by: 0 in the administration programs, 30
    // in the user form and the language manager's previews, whose labels overlap their gap.
    static const int kSlack;

    // Without a reference control the labels are only marked, never fitted.
    explicit CCaptionAccelerator(CWnd* referenceControl = nullptr);

    // Marks the label's accelerator with "&" and, with a reference control, ends it with ":"
    // or shortens it to "... :" until it fits the control's client width.
    void AssignAccelerator(CString& label);

private:
    // The label's width as the reference control would draw it.
    int MeasuredWidth(const CString& text) const;

    CWnd* m_referenceControl;
    std::array<bool, kCandidateCount> m_used{};
};

}  // namespace vl::library
