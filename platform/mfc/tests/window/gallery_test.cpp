/*
 * Compares the gallery's dialogs with their templates, then runs the gallery program itself under
 * a script. The first test works in this process: it creates each dialog, converts template units
 * to pixels, compares every control that has an id of its own, and saves a picture to examine. The
 * second starts a separate process and judges it by exit status, error output and the pictures it
 * leaves. Both write to a temporary folder that the fixture makes before each test and removes
 * afterwards.
 */
#include "mfc/dialog.h"
#include "mfc/automation.h"
#include "win32/resource.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The gallery's dialogs, whose script this test program includes.
constexpr int kGalleryDialogs[] = {1, 100, 101, 102, 103, 104, 105, 106};

class GalleryTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        m_folder =
            std::filesystem::temp_directory_path() / ("vl_gallery_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        WindowTest::TearDown();
    }
    std::filesystem::path m_folder;
};

// Controls whose size is not the template's: a combo box is as high as its closed box, a
// picture as large as its picture, an up-down control and its buddy share the buddy's place.
bool SizeIsTheTemplates(const vl::rc::DialogControl& control) {
    // These style bits name a picture type only for a STATIC control; in other classes they mean
    // something else, so the class is tested along with them.
    DWORD type = control.style & SS_TYPEMASK;
    if (control.className == "COMBOBOX" || control.className == "msctls_updown32")
        return false;
    if (control.className == "STATIC" && (type == SS_ICON || type == SS_BITMAP))
        return false;
    // This singles out the up-down control's buddy, which gives up part of its width. The id alone
    // would not do, as the "Buttons" dialog also has a control 1003.
    return !(control.className == "EDIT" && control.id == 1003 && control.cx == 40);
}

TEST_F(GalleryTest, EveryControlIsWhereItsTemplatePutsItAndTheDialogRendersHeadless) {
    for (int id : kGalleryDialogs) {
        auto dialogTemplate = vl::win32::FindDialogTemplate(nullptr, MAKEINTRESOURCE(id));
        ASSERT_TRUE(dialogTemplate) << id;
        CDialog dialog;
        ASSERT_TRUE(dialog.Create(id)) << id;
        for (const vl::rc::DialogControl& control : dialogTemplate->controls) {
            // Controls that are never addressed share the id -1, so GetDlgItem could not tell
            // which one is meant.
            if (control.id == -1)
                continue;
            // Place and size are converted apart because each is rounded. With 6 pixels to four
            // units, x = 1 and cx = 1 give 2 and 2 pixels, but the right edge at 2 units would
            // give 3, not 4.
            CRect place(control.x, control.y, 0, 0);
            CRect size(0, 0, control.cx, control.cy);
            dialog.MapDialogRect(place);
            dialog.MapDialogRect(size);
            CRect actual;
            dialog.GetDlgItem(control.id)->GetWindowRect(actual);
            // GetWindowRect answers in screen coordinates, while the template counts from the
            // dialog's client area.
            dialog.ScreenToClient(actual);
            // An up-down control moves to the edge of its buddy, so its template position does not
            // hold.
            if (control.className != "msctls_updown32") {
                EXPECT_EQ(actual.TopLeft(), place.TopLeft()) << id << " " << control.id;
            }
            if (SizeIsTheTemplates(control)) {
                EXPECT_EQ(actual.Size(), size.Size()) << id << " " << control.id;
            }
        }
        dialog.ShowWindow(SW_SHOW);
        std::filesystem::path file = m_folder / ("dialog" + std::to_string(id) + ".png");
        ASSERT_TRUE(vl::ui::SaveScreenshot(dialog.m_hWnd, file)) << id;
        QImage picture(QString::fromStdString(file.string()));
        CRect window;
        dialog.GetWindowRect(window);
        // The picture covers the whole window with its frame, hence the window rectangle and not
        // the client area.
        EXPECT_EQ(picture.width(), window.Width()) << id;
        EXPECT_EQ(picture.height(), window.Height()) << id;
        // Something is drawn: the picture is not of one colour.
        std::set<QRgb> colours;
        // Every second pixel of every second row is enough to find the colours and reads a quarter
        // of the picture. More than two are required, so a bare background with one other colour
        // still fails.
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 2u) << id;
        dialog.DestroyWindow();
    }
}

TEST_F(GalleryTest, TheGalleryProgramRunsUnderAScriptFile) {
    // The variable names the folder of the built programs; without it the gallery is looked for
    // beside this test's own executable.
    const char* bin = std::getenv("VL_BIN_DIR");
    std::filesystem::path program =
        (bin ? std::filesystem::path(bin)
             : std::filesystem::read_symlink("/proc/self/exe").parent_path()) /
        "mfc_gallery";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    std::filesystem::path script = m_folder / "demo.vlui";
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // written before the program reads it. The pictures have relative names and are expected in
    // the script's folder.
    std::ofstream(script) << R"(dialog "Control Gallery"
  click 1102
  click 1108
  click 1110
  screenshot "gallery.png"
  click IDCANCEL
dialog "Buttons"
  check 1003 2
  screenshot "buttons.png"
  click IDOK
dialog "Gallery Properties"
  tab 0x3020 1
  click IDOK
messagebox "A message box with a question?" "Control Gallery" MB_YESNO MB_ICONQUESTION IDNO
)";
    std::filesystem::path errors = m_folder / "errors.txt";
    // The quotes keep paths with spaces together. The offscreen platform lets the program run
    // without a display, and its error output goes to a file for the check below.
    std::string command = "VL_UI_SCRIPT='" + script.string() + "' QT_QPA_PLATFORM=offscreen '" +
                          program.string() + "' 2>'" + errors.string() + "'";
    int status = std::system(command.c_str());
    // The exit code means something only if the process ended by itself and not through a signal,
    // so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream log(errors);
    std::string line;
    while (std::getline(log, line))
        EXPECT_EQ(line.find("vl-ui:"), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(m_folder / "gallery.png"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "buttons.png"));
}

}  // namespace
