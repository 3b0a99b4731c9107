#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "win32/resource.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using DialogUnitsTest = vl::mfc::testing::WindowTest;

// The dialog's base units measured the way the platform defines them: the average width of
// the 52 letters in the dialog's font, rounded, and the font's line height.
SIZE MeasuredBaseUnits(CWnd& dialog) {
    CDC* dc = dialog.GetDC();
    CSize letters = dc->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52);
    dialog.ReleaseDC(dc);
    return SIZE{(letters.cx / 26 + 1) / 2, letters.cy};
}

CRect ClientRectOf(CWnd& dialog, int id) {
    CRect rect;
    dialog.GetDlgItem(id)->GetWindowRect(rect);
    dialog.ScreenToClient(rect);
    return rect;
}

TEST_F(DialogUnitsTest, UnitsComeFromTheAverageLetterWidthAndHeightOfTheDialogFont) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DATA));
    SIZE units = MeasuredBaseUnits(dialog);
    ASSERT_GT(units.cx, 0);
    // Four horizontal units are one average character, eight vertical ones a line.
    CRect unit(0, 0, 4, 8);
    dialog.MapDialogRect(unit);
    EXPECT_EQ(unit, CRect(0, 0, units.cx, units.cy));
    // Odd units round to the nearest pixel.
    CRect odd(1, 3, 5, 13);
    dialog.MapDialogRect(odd);
    EXPECT_EQ(odd.left, (units.cx + 2) / 4);
    EXPECT_EQ(odd.top, (3 * units.cy + 4) / 8);
    EXPECT_EQ(odd.right, (5 * units.cx + 2) / 4);
    EXPECT_EQ(odd.bottom, (13 * units.cy + 4) / 8);
}

TEST_F(DialogUnitsTest, ControlsAndTheClientAreaTakeTheTemplatesPlacesInPixels) {
    auto dialogTemplate = vl::win32::FindDialogTemplate(nullptr, MAKEINTRESOURCE(IDD_ROUTE));
    ASSERT_TRUE(dialogTemplate);
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_ROUTE));
    CRect client;
    dialog.GetClientRect(client);
    CRect size(0, 0, dialogTemplate->cx, dialogTemplate->cy);
    dialog.MapDialogRect(size);
    EXPECT_EQ(client, size);
    for (const vl::rc::DialogControl& control : dialogTemplate->controls) {
        // The place and the size are each converted.
        CRect place(control.x, control.y, 0, 0);
        CRect size(0, 0, control.cx, control.cy);
        dialog.MapDialogRect(place);
        dialog.MapDialogRect(size);
        CRect actual = ClientRectOf(dialog, control.id);
        EXPECT_EQ(actual.TopLeft(), place.TopLeft()) << control.id;
        EXPECT_EQ(actual.Width(), size.Width()) << control.id;
        // A combo box is as high as its closed box; the template's height is its list's.
        if (control.className != "COMBOBOX") {
            EXPECT_EQ(actual.Height(), size.Height()) << control.id;
        }
    }
}

TEST_F(DialogUnitsTest, ALargerFontMakesLargerUnitsAndControls) {
    CDialog small;
    CDialog large;
    ASSERT_TRUE(small.Create(IDD_DATA));
    ASSERT_TRUE(large.Create(IDD_LARGE_FONT));
    SIZE smallUnits = MeasuredBaseUnits(small);
    SIZE largeUnits = MeasuredBaseUnits(large);
    EXPECT_GT(largeUnits.cx, smallUnits.cx);
    EXPECT_GT(largeUnits.cy, smallUnits.cy);
    CRect probe = ClientRectOf(large, IDC_PROBE);
    EXPECT_EQ(probe,
              CRect(2 * largeUnits.cx, 2 * largeUnits.cy, 12 * largeUnits.cx, 3 * largeUnits.cy));
}

TEST_F(DialogUnitsTest, TextIsMeasuredInTheFontOfTheControlsContext) {
    CDialog small;
    CDialog large;
    ASSERT_TRUE(small.Create(IDD_DATA));
    ASSERT_TRUE(large.Create(IDD_LARGE_FONT));
    auto measure = [](CWnd* control, const char* text) {
        CDC* dc = control->GetDC();
        CSize size = dc->GetTextExtent(text, static_cast<int>(std::strlen(text)));
        control->ReleaseDC(dc);
        return size;
    };
    CWnd* smallLabel = small.GetDlgItem(IDC_ENABLED);
    CWnd* largeLabel = large.GetDlgItem(IDC_PROBE);
    EXPECT_GT(measure(largeLabel, "Business:").cx, measure(smallLabel, "Business:").cx);
    // The accelerator mark is measured as the character it is.
    EXPECT_GT(measure(smallLabel, "&Business:").cx, measure(smallLabel, "Business:").cx);
    EXPECT_EQ(measure(smallLabel, "").cx, 0);
    SIZE viaApi{};
    HDC dc = GetDC(smallLabel->m_hWnd);
    ASSERT_TRUE(GetTextExtentPoint32(dc, "Business:", 9, &viaApi));
    ReleaseDC(smallLabel->m_hWnd, dc);
    EXPECT_EQ(viaApi.cx, measure(smallLabel, "Business:").cx);
}

}  // namespace
