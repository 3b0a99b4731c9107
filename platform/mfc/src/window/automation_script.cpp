// Automation scripts from text: the file format of <mfc/automation.h> parsed into dialog
// scripts, expected message boxes and pop-up menu answers.
#include "automation_state.h"
#include "mfc/message_box.h"
#include "mfc/property_sheet.h"
#include "mfc/window_api.h"
#include "mfc/window_messages.h"
#include "world/text.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vl::ui {

namespace {

// One checked line of a dialog block. The line number travels with it because the steps run after
// parsing has ended, when a failed expectation still has to say where it stands in the script.
struct Step {
    std::string verb;
    std::vector<std::string> args;
    int line;
};

// Reads a script line by line. Message box and menu lines go to the automation at once, while the
// steps under a dialog line pile up in m_steps until Finish turns them into one DialogScript.
// Lines must arrive in order and Finish must follow the last one. The parser keeps a reference to
// the automation, so it must not outlive it.
class Parser {
public:
    Parser(std::string_view name, Automation& automation, std::filesystem::path folder)
        : m_name(name), m_automation(automation), m_folder(std::move(folder)) {}

    // Sets m_line first, so that a fault raised anywhere below names this line. Blank and comment
    // lines give no words and end here. The first word is folded before it is compared with the
    // upper-case verbs; the arguments keep their spelling.
    void Line(std::string_view text, int number) {
        m_line = number;
        std::vector<std::string> words = Words(text);
        if (words.empty())
            return;
        std::string verb = vl::world::FoldCase(words[0]);
        std::vector<std::string> args(words.begin() + 1, words.end());
        if (verb == "DIALOG") {
            // The previous dialog has no end mark, so the next dialog line closes it. This must
            // come before m_steps is cleared, or its steps would be lost.
            Finish();
            Expect(args, 1);
            m_open = true;
            m_steps.clear();
            m_templateId.reset();
            // Quotes are gone by now, so a caption that reads as a number, or as a known name such
            // as IDOK, is taken for a template id even if it was quoted. The reset above keeps the
            // id of an earlier dialog from winning over a caption in Finish.
            if (IsNumber(args[0]))
                m_templateId = Number(args[0]);
            else
                m_caption = args[0];
            return;
        }
        // Neither this nor a menu line touches m_open, so either may stand among the steps of a
        // dialog, and the steps after it still belong to that dialog.
        if (verb == "MESSAGEBOX") {
            // An optional screenshot "file.png" after the answer keeps the box as it was shown.
            std::vector<std::string> boxArgs = args;
            std::optional<std::filesystem::path> screenshot;
            // The two extra words are cut off once read, which lets the count of five below hold
            // with or without a screenshot. A relative file name is resolved against the script
            // folder.
            if (boxArgs.size() == 7 && vl::world::FoldCase(boxArgs[5]) == "SCREENSHOT") {
                std::filesystem::path file(boxArgs[6]);
                screenshot = file.is_absolute() ? file : m_folder / file;
                boxArgs.resize(5);
            }
            // Hides the outer args on purpose: from here on the name means the trimmed list.
            const std::vector<std::string>& args = boxArgs;
            Expect(args, 5);
            ExpectedMessageBox box;
            box.screenshot = screenshot;
            // A "*" leaves its field as ExpectedMessageBox sets it up. For example, messagebox *
            // "Setup" MB_YESNO * IDYES fills in caption, buttons and answer and leaves text and
            // icon alone. The answer has no such wildcard, because Number faults on "*".
            if (args[0] != "*")
                box.text = args[0];
            if (args[1] != "*")
                box.caption = args[1];
            if (args[2] != "*")
                box.buttons = static_cast<UINT>(Number(args[2]));
            if (args[3] != "*")
                box.icon = static_cast<UINT>(Number(args[3]));
            box.answer = Number(args[4]);
            m_automation.ExpectMessageBox(box);
            return;
        }
        if (verb == "MENU") {
            Expect(args, 1);
            m_automation.ExpectPopupMenu(static_cast<UINT>(Number(args[0])));
            return;
        }
        if (!m_open)
            Fault("\"" + words[0] + "\" before any dialog line");
        // Checked before it is stored, since Run indexes the arguments without looking at their
        // count.
        CheckStep(verb, args);
        m_steps.push_back({verb, args, number});
    }

    // Hands the collected dialog to the automation, under its template id if it has one and
    // otherwise under its caption. Clearing m_open makes a further call do nothing, so it can be
    // called before each dialog line and again at the end of the text. A dialog without steps is
    // registered too.
    void Finish() {
        if (!m_open)
            return;
        m_open = false;
        // The script is run after this parser is gone, so the lambda owns copies of the steps and
        // the folder and must not capture this. Run is static for the same reason.
        std::vector<Step> steps = m_steps;
        std::filesystem::path folder = m_folder;
        DialogScript script = [steps, folder](DialogDriver& driver) { Run(driver, steps, folder); };
        if (m_templateId)
            m_automation.OnDialog(*m_templateId, std::move(script));
        else
            m_automation.OnDialog(m_caption, std::move(script));
    }

private:
    // Builds messages such as "demo.txt:3: expected 1 argument(s)". It never returns, so callers
    // go on as if their check had passed.
    [[noreturn]] void Fault(const std::string& what) const {
        throw ScriptError(m_name + ":" + std::to_string(m_line) + ": " + what);
    }

    void Expect(const std::vector<std::string>& args, std::size_t count) const {
        if (args.size() != count)
            Fault("expected " + std::to_string(count) + " argument(s)");
    }

    // Splits a line at blanks, tabs and carriage returns; the last lets files with Windows line
    // ends through. The line set 12 "a \"b\"" # note gives the three words set, 12 and a "b".
    std::vector<std::string> Words(std::string_view text) const {
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < text.size()) {
            char ch = text[i];
            if (ch == ' ' || ch == '\t' || ch == '\r') {
                ++i;
                continue;
            }
            // A # opens a comment just where a word would begin: a#b stays one word, and a #
            // inside quotes is plain text.
            if (ch == '#')
                break;
            std::string word;
            if (ch == '"') {
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    char c = text[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    // Inside quotes \n and \t become a line break and a tab, and a backslash
                    // before another character yields that character. A path in quotes therefore
                    // needs its backslashes doubled, while an unquoted one is taken as written. A
                    // lone backslash at the end of the line is kept, and the missing quote then
                    // faults.
                    if (c == '\\' && i < text.size()) {
                        char escaped = text[i++];
                        word += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                    } else {
                        word += c;
                    }
                }
                if (!closed)
                    Fault("a text without its closing quote");
            } else {
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
                    word += text[i++];
            }
            // An empty pair of quotes still counts as a word, which is how a step passes an empty
            // text. The closing quote ends the word even if no blank follows, so "a"b gives two.
            words.push_back(word);
        }
        return words;
    }

    static void CheckStep(const std::string& verb, const std::vector<std::string>& args,
                          const Parser& parser) {
        // Fewest and most arguments for each verb, not counting the verb itself. SCROLL takes an
        // optional third, the position, which Run sets to 0 if it is left out. A new verb needs an
        // entry here and a branch in Run.
        static const std::map<std::string, std::pair<std::size_t, std::size_t>> kArity = {
            {"SET", {2, 2}},          {"TYPE", {2, 2}},         {"KEY", {2, 2}},
            {"CLICK", {1, 1}},        {"CHECK", {2, 2}},        {"CHOOSE", {2, 2}},
            {"CHOOSE-INDEX", {2, 2}}, {"CHECK-ITEM", {3, 3}},   {"TAB", {2, 2}},
            {"SCROLL", {2, 3}},       {"SPIN", {2, 2}},         {"NEXT", {0, 0}},
            {"BACK", {0, 0}},         {"FINISH", {0, 0}},       {"APPLY", {0, 0}},
            {"CLOSE", {0, 0}},        {"WAIT", {0, 0}},         {"END", {1, 1}},
            {"EXPECT-TEXT", {2, 2}},  {"EXPECT-CHECK", {2, 2}}, {"EXPECT-ENABLED", {2, 2}},
            {"SCREENSHOT", {1, 1}},   {"COMMAND", {2, 2}},      {"BUTTON", {2, 2}},
            {"WAIT-TEXT", {3, 3}},
        };
        auto found = kArity.find(verb);
        if (found == kArity.end())
            parser.Fault("no step is called \"" + verb + "\"");
        if (args.size() < found->second.first || args.size() > found->second.second)
            parser.Fault("wrong number of arguments for " + verb);
        // Run dereferences the result of ScrollCode without a test and relies on this check.
        if (verb == "SCROLL" && !ScrollCode(args[1]))
            parser.Fault("no scroll code \"" + args[1] + "\"");
    }
    void CheckStep(const std::string& verb, const std::vector<std::string>& args) const {
        CheckStep(verb, args, *this);
        // Ids and numbers must read as numbers now, not when the window shows.
        static const std::set<std::string> kNumbered = {
            "SET",    "TYPE",         "KEY",         "CLICK",        "CHECK",
            "CHOOSE", "CHOOSE-INDEX", "CHECK-ITEM",  "TAB",          "SCROLL",
            "SPIN",   "END",          "EXPECT-TEXT", "EXPECT-CHECK", "EXPECT-ENABLED",
            "BUTTON", "WAIT-TEXT"};
        // The arity check has already run, so args[0] exists for the verbs in the set; verbs
        // without arguments must stay out of it. COMMAND and SCREENSHOT are absent because their
        // first argument is text.
        if (kNumbered.count(verb) && !IsNumber(args[0]))
            Fault("\"" + args[0] + "\" is no number");
        if (verb == "WAIT-TEXT" && (!IsNumber(args[2]) || ToNumber(args[2]) <= 0))
            Fault("\"" + args[2] + "\" is no number of seconds");
    }

    // Folds the name, so its case does not matter, and returns nullopt for an unknown one. That
    // leaves CheckStep, which knows the line, to raise the fault.
    static std::optional<UINT> ScrollCode(const std::string& name) {
        static const std::map<std::string, UINT> kCodes = {{"LINEUP", SB_LINEUP},
                                                           {"LINEDOWN", SB_LINEDOWN},
                                                           {"PAGEUP", SB_PAGEUP},
                                                           {"PAGEDOWN", SB_PAGEDOWN},
                                                           {"TOP", SB_TOP},
                                                           {"BOTTOM", SB_BOTTOM},
                                                           {"THUMB", SB_THUMBPOSITION},
                                                           {"THUMBTRACK", SB_THUMBTRACK}};
        auto found = kCodes.find(vl::world::FoldCase(name));
        if (found == kCodes.end())
            return std::nullopt;
        return found->second;
    }

    // Symbolic names a script may write in place of numbers. Keys must be in upper case, because
    // words are folded before the lookup. MB_NOICON stands for 0, so a script can expect a box
    // without an icon, which differs from "*".
    static const std::map<std::string, int>& Names() {
        static const std::map<std::string, int> kNames = {
            {"IDOK", IDOK},
            {"IDCANCEL", IDCANCEL},
            {"IDABORT", IDABORT},
            {"IDRETRY", IDRETRY},
            {"IDIGNORE", IDIGNORE},
            {"IDYES", IDYES},
            {"IDNO", IDNO},
            {"IDHELP", IDHELP},
            {"ID_APPLY_NOW", ID_APPLY_NOW},
            {"ID_WIZBACK", ID_WIZBACK},
            {"ID_WIZNEXT", ID_WIZNEXT},
            {"ID_WIZFINISH", ID_WIZFINISH},
            {"MB_OK", MB_OK},
            {"MB_OKCANCEL", MB_OKCANCEL},
            {"MB_ABORTRETRYIGNORE", MB_ABORTRETRYIGNORE},
            {"MB_YESNOCANCEL", MB_YESNOCANCEL},
            {"MB_YESNO", MB_YESNO},
            {"MB_RETRYCANCEL", MB_RETRYCANCEL},
            {"MB_NOICON", 0},
            {"MB_ICONSTOP", MB_ICONSTOP},
            {"MB_ICONHAND", MB_ICONHAND},
            {"MB_ICONERROR", MB_ICONERROR},
            {"MB_ICONQUESTION", MB_ICONQUESTION},
            {"MB_ICONEXCLAMATION", MB_ICONEXCLAMATION},
            {"MB_ICONWARNING", MB_ICONWARNING},
            {"MB_ICONINFORMATION", MB_ICONINFORMATION},
            {"MB_ICONASTERISK", MB_ICONASTERISK},
        };
        return kNames;
    }

    // Base 0 lets strtol read 0x10 as 16 and 010 as 8. The whole word must be used up, so 12a is
    // refused. An empty word also stops at the terminating zero and needs its own test.
    static bool IsNumber(const std::string& word) {
        if (Names().count(vl::world::FoldCase(word)))
            return true;
        char* end = nullptr;
        std::strtol(word.c_str(), &end, 0);
        return !word.empty() && *end == '\0';
    }

    int Number(const std::string& word) const {
        if (!IsNumber(word))
            Fault("\"" + word + "\" is no number");
        return ToNumber(word);
    }

    // Looks up names first, then reads digits by the same base 0 rule as IsNumber. Being static,
    // it also serves Run, which has no parser to report a fault through.
    static int ToNumber(const std::string& word) {
        auto named = Names().find(vl::world::FoldCase(word));
        if (named != Names().end())
            return named->second;
        return static_cast<int>(std::strtol(word.c_str(), nullptr, 0));
    }

    // Plays the steps in script order against the shown dialog. Errors go through driver.Fail with
    // the stored line number, since Fault needs a live parser.
    static void Run(DialogDriver& driver, const std::vector<Step>& steps,
                    const std::filesystem::path& folder) {
        for (const Step& step : steps) {
            const auto& a = step.args;
            // Lambdas rather than values, because steps such as NEXT have no arguments and reading
            // a[0] up front would run past the end of an empty list.
            auto id = [&] { return ToNumber(a[0]); };
            auto number = [&](std::size_t i) { return ToNumber(a[i]); };
            const std::string& verb = step.verb;
            // The EXPECT branches test the verb and the mismatch together. When the expectation
            // holds, the condition is false, no later branch matches and the step passes silently.
            // EXPECT-ENABLED reduces both sides to true or false first: with argument 1 and a
            // disabled control, false differs from true and the step fails.
            if (verb == "SET")
                driver.SetText(id(), a[1]);
            else if (verb == "TYPE")
                driver.Type(id(), a[1]);
            else if (verb == "KEY")
                driver.PressKey(id(), a[1]);
            else if (verb == "CLICK")
                driver.Click(id());
            else if (verb == "CHECK")
                driver.Check(id(), number(1));
            else if (verb == "CHOOSE")
                driver.Choose(id(), a[1]);
            else if (verb == "CHOOSE-INDEX")
                driver.ChooseIndex(id(), number(1));
            else if (verb == "CHECK-ITEM")
                driver.CheckItem(id(), number(1), number(2));
            else if (verb == "TAB")
                driver.SelectTab(id(), number(1));
            else if (verb == "SCROLL")
                driver.Scroll(id(), *ScrollCode(a[1]), a.size() > 2 ? number(2) : 0);
            else if (verb == "SPIN")
                driver.Spin(id(), number(1));
            else if (verb == "NEXT")
                driver.Next();
            else if (verb == "BACK")
                driver.Back();
            else if (verb == "FINISH")
                driver.Finish();
            else if (verb == "APPLY")
                driver.Apply();
            else if (verb == "CLOSE")
                driver.Close();
            else if (verb == "COMMAND")
                driver.ChooseMenu(a[0], a[1]);
            else if (verb == "BUTTON")
                driver.ClickButton(id(), number(1));
            else if (verb == "WAIT")
                driver.Wait();
            else if (verb == "WAIT-TEXT")
                driver.WaitForText(id(), a[1], std::chrono::seconds(number(2)));
            else if (verb == "END")
                driver.End(id());
            else if (verb == "EXPECT-TEXT" && driver.Text(id()) != a[1])
                driver.Fail("line " + std::to_string(step.line) + ": control " + a[0] +
                            " shows \"" + driver.Text(id()) + "\", not \"" + a[1] + "\"");
            else if (verb == "EXPECT-CHECK" &&
                     SendMessage(driver.Item(id()), BM_GETCHECK, 0, 0) != number(1))
                driver.Fail("line " + std::to_string(step.line) + ": check box " + a[0] +
                            " is not in state " + a[1]);
            else if (verb == "EXPECT-ENABLED" &&
                     (IsWindowEnabled(driver.Item(id())) != 0) != (number(1) != 0))
                driver.Fail("line " + std::to_string(step.line) + ": control " + a[0] +
                            (number(1) ? " is disabled" : " is enabled"));
            else if (verb == "SCREENSHOT")
                driver.Screenshot(std::filesystem::path(a[0]).is_absolute()
                                      ? std::filesystem::path(a[0])
                                      : folder / a[0]);
            // A step may have destroyed the window, for instance by pressing its OK button. The
            // remaining steps then have nothing to act on and are dropped without an error.
            if (!IsWindow(driver.Window()))
                return;
        }
    }

    std::string m_name;
    Automation& m_automation;
    std::filesystem::path m_folder;
    int m_line = 0;
    // True from a valid dialog line until Finish; steps are accepted just during that time.
    bool m_open = false;
    std::optional<int> m_templateId;
    std::string m_caption;
    std::vector<Step> m_steps;
};

// Cuts the text into lines counted from 1 and feeds them to a parser that lives for this call.
void ParseInto(Automation& automation, std::string_view text, std::string_view name,
               const std::filesystem::path& folder) {
    Parser parser(name, automation, folder);
    int number = 0;
    std::size_t start = 0;
    // The last line needs no line break: end becomes the text size and start moves one past it,
    // which ends the loop. With "a\nb" start goes 0, 2, 4 against a size of 3. Empty text or a
    // trailing line break yields one empty line, which the parser ignores.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        parser.Line(text.substr(start, end - start), ++number);
        start = end + 1;
    }
    // No dialog line follows the last block, so without this call its steps would never reach the
    // automation.
    parser.Finish();
}

}  // namespace

// Throws ScriptError if the file cannot be opened. Relative screenshot paths are taken from the
// folder of the script, not from the working folder.
void Automation::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScriptError(file.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    ParseInto(*this, text.str(), file.string(), file.parent_path());
}

// Text has no folder of its own, so the working folder at the time of this call is fixed as the
// base for screenshots. The name serves as the prefix of fault messages.
void Automation::LoadText(std::string_view text, std::string_view name) {
    ParseInto(*this, text, name, std::filesystem::current_path());
}

}  // namespace vl::ui
