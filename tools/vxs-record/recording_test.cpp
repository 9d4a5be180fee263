// The recorder's decisions: a table of recorded action sequences and the
// script lines they must give; every script the table gives must pass the
// whole-file checker, number its steps from 1 in its exits and end with
// "exit (0);".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker.h"
#include "executor.h"
#include "recording.h"
#include "codestream.h"
#include "testhost.h"

namespace {

using namespace record;

// The recorder tells windows apart by the handle alone, so 0x100 here and 0x200 in window_b are
// what make the two count as different; title and class only end up in the getwid line.
WindowFacts window_a() {
    return {0x100, "VX Target", "VxTargetApp"};
}
WindowFacts window_b() {
    return {0x200, "Wine \x90\xdd\x92\xe8", "#32770"};  // "Wine 設定"
}

// Leaves `checked`, `has_children` and `expanded` at false, so a click built here gets no flag of
// its own. With `earlier` empty the occurrence is 1 and the clkitem line ends after the constant.
Action click(uint64_t kind, const std::string& text, std::vector<std::string> earlier = {},
             ClickForm form = CLICK_PLAIN, WindowFacts window = window_a()) {
    Action a;
    a.type = ACTION_CLICK;
    a.window = window;
    a.kind = kind;
    a.form = form;
    a.text = text;
    a.earlier = earlier;
    return a;
}

// `checked` is the state after the click, and click_flag writes it out in both states: TRUE for a
// click that checked the box, FALSE for one that cleared it.
Action check_box(const std::string& text, bool checked, std::vector<std::string> earlier = {}) {
    Action a = click(KIND_BUTTON, text, earlier, CLICK_CHECK_BOX);
    a.checked = checked;
    return a;
}

// `expanded` counts only together with `has_children`: click_flag gives a leaf no flag, whatever
// its `expanded` says.
Action tree_item(const std::string& text, bool has_children, bool expanded) {
    Action a = click(KIND_TREE, text);
    a.has_children = has_children;
    a.expanded = expanded;
    return a;
}

// No edit has the focus here, so key_use answers KEY_SENT unless the key is itself a modifier or
// in_menu wraps the action.
Action key(uint32_t vk, uint32_t modifiers = 0, WindowFacts window = window_a()) {
    Action a;
    a.type = ACTION_KEY;
    a.window = window;
    a.key = vk;
    a.modifiers = modifiers;
    return a;
}

// A key typed into edit `number` (handle 0x300 + number), which then holds `text`.
Action typed(uint64_t number, const std::string& text, uint32_t vk = 'A', bool multiline = false) {
    Action a = key(vk);
    a.edit_focused = true;
    a.edit_multiline = multiline;
    // The handle decides whether a key continues the pending text or ends it, while the number is
    // only what putstr is given. Deriving one from the other keeps them in step: edit 1 is 0x301,
    // edit 2 is 0x302.
    a.edit_handle = 0x300 + number;
    a.edit_number = number;
    a.edit_text = text;
    return a;
}

// Takes the action by value and returns the changed copy, so it can wrap a key inside the table's
// initializers.
Action in_menu(Action a) {
    a.in_menu = true;
    return a;
}

// Has to equal window_step's output to the byte, the 30-second timeout included, since the table
// compares whole lines.
const char WINDOW_A[] = "w = getwid(\"VX Target\", \"VxTargetApp\", 30);";
const char WINDOW_B[] = "w = getwid(\"Wine \x90\xdd\x92\xe8\", \"#32770\", 30);";

// `calls` includes the getwid lines: its size must equal the number of steps, and a window line is
// a step with a number like the others.
struct Case {
    const char* name;
    std::vector<Action> actions;
    std::vector<std::string> calls;  // the steps' call lines, in order
};

// Must stay above CASES: both are built at run time, in the order they are defined in this file,
// and CASES copies this string. 300 bytes is more than one literal takes; the table expects 253 of
// them to be left.
const std::string LONG_TEXT(300, 'x');

// Expected lines are Shift-JIS bytes. A literal is split after \x83 where a C follows, because C
// is a hex digit and the escape would swallow it. In \x95\x5c the second byte equals a backslash
// but belongs to the character, so it is expected undoubled. For the occurrence, "Root" after
// "Root A", "Leaf A1", "Many" and "Root B" gives 1 + 2 = 3, and TRUE is written only because the
// count comes after the flag. "OK too" after "OK" stays at 1, as the shorter text does not begin
// with the longer.
const std::vector<Case> CASES = {
    {"a button in a new window", {click(KIND_BUTTON, "OK")}, {WINDOW_A, "ok = clkitem(w, \"OK\", CTRL_BUTTON);"}},
    {"one window line while the window stays",
     {click(KIND_BUTTON, "OK"), click(KIND_TAB, "Tab Two")},
     {WINDOW_A, "ok = clkitem(w, \"OK\", CTRL_BUTTON);", "ok = clkitem(w, \"Tab Two\", CTRL_TAB);"}},
    {"a window line each time another window becomes the one acted on",
     {click(KIND_BUTTON, "OK"),
      click(KIND_TAB,
            "\x83h\x83\x89\x83"
            "C\x83u",
            {}, CLICK_PLAIN, window_b()),
      click(KIND_BUTTON, "OK")},
     {WINDOW_A, "ok = clkitem(w, \"OK\", CTRL_BUTTON);", WINDOW_B,
      "ok = clkitem(w, \"\x83h\x83\x89\x83"
      "C\x83u\", CTRL_TAB);",
      WINDOW_A, "ok = clkitem(w, \"OK\", CTRL_BUTTON);"}},
    {"check boxes with the state the click left",
     {check_box("Check A", true), check_box("Check A", false)},
     {WINDOW_A, "ok = clkitem(w, \"Check A\", CTRL_CHECKBOX, TRUE);",
      "ok = clkitem(w, \"Check A\", CTRL_CHECKBOX, FALSE);"}},
    {"radio buttons, list and combo items, list-view items, toolbar buttons, menu commands",
     {click(KIND_BUTTON, "Radio 2", {}, CLICK_RADIO_BUTTON), click(KIND_LIST, "banana"),
      click(KIND_LIST, "apricot", {"apple", "banana", "\x82\xe8\x82\xf1\x82\xb2", "red"}, CLICK_COMBO_BOX),
      click(KIND_LIST_VIEW, "Item 2", {"Item 1"}), click(KIND_TOOLBAR, "Italic", {"Bold"}),
      click(KIND_MENU, "&Open...")},
     {WINDOW_A, "ok = clkitem(w, \"Radio 2\", CTRL_RADIOBUTTON);", "ok = clkitem(w, \"banana\", CTRL_LISTBOX);",
      "ok = clkitem(w, \"apricot\", CTRL_COMBOBOX);", "ok = clkitem(w, \"Item 2\", CTRL_LISTVIEW);",
      "ok = clkitem(w, \"Italic\", CTRL_TOOLBAR);", "ok = clkitem(w, \"&Open...\", CTRL_MENU);"}},
    {"the occurrence when earlier ones of the kind begin with the text",
     {click(KIND_TREE, "Root", {"Root A", "Leaf A1", "Many", "Root B"}), check_box("OK", false, {"OK too", "OK"}),
      click(KIND_BUTTON, "OK too", {"OK"})},
     {WINDOW_A, "ok = clkitem(w, \"Root\", CTRL_TREEVIEW, TRUE, 3);",
      "ok = clkitem(w, \"OK\", CTRL_CHECKBOX, FALSE, 3);", "ok = clkitem(w, \"OK too\", CTRL_BUTTON);"}},
    {"tree branches with the state the click left, leaves without a flag",
     {tree_item("Root A", true, false), tree_item("Many", true, true), tree_item("Leaf A1", false, false)},
     {WINDOW_A, "ok = clkitem(w, \"Root A\", CTRL_TREEVIEW, FALSE);", "ok = clkitem(w, \"Many\", CTRL_TREEVIEW, TRUE);",
      "ok = clkitem(w, \"Leaf A1\", CTRL_TREEVIEW);"}},
    {"keys typed into an edit become one putstr of its final text when the focus leaves it",
     {typed(1, "a"), typed(1, "ab"), typed(1, "a", 0x08), key(VKEY_SHIFT), typed(1, "aC"), click(KIND_BUTTON, "OK")},
     {WINDOW_A, "ok = putstr(w, \"aC\", 1);", "ok = clkitem(w, \"OK\", CTRL_BUTTON);"}},
    {"another edit ends the first one's text; a text still typed ends the script",
     {typed(1, "one"), typed(2, "two")},
     {WINDOW_A, "ok = putstr(w, \"one\", 1);", "ok = putstr(w, \"two\", 2);"}},
    {"Enter ends a one-line edit's text and is sent; in a multi-line edit it is text",
     {typed(1, "x"), typed(1, "x", VKEY_RETURN), typed(2, "l1\r\nl2", VKEY_RETURN, true)},
     {WINDOW_A, "ok = putstr(w, \"x\", 1);", "ok = vkey(w, VK_RETURN);", "ok = putstr(w, \"l1\\r\\nl2\", 2);"}},
    {"keys that are not text: Tab, Esc, function keys, shortcuts, keys outside an edit",
     {typed(1, "t"), typed(1, "t", VKEY_TAB), key(VKEY_ESCAPE), key(0x74), key('S', MOD_CONTROL_KEY),
      key(0x73, MOD_ALT_KEY), key('A', MOD_SHIFT_KEY), key('S', MOD_CONTROL_KEY | MOD_SHIFT_KEY), key(0x2D)},
     {WINDOW_A, "ok = putstr(w, \"t\", 1);", "ok = vkey(w, VK_TAB);", "ok = vkey(w, VK_ESCAPE);",
      "ok = vkey(w, VK_F5);", "ok = vkey(w, VK_CONTROL, VK_S);", "ok = vkey(w, VK_MENU, VK_F4);",
      "ok = vkey(w, VK_SHIFT, VK_A);", "ok = vkey(w, VK_CONTROL, VK_S);", "ok = vkey(w, 45);"}},
    {"modifiers alone and keys that walk a menu are not written",
     {key(VKEY_CONTROL), key(0xA4), in_menu(key('F', MOD_ALT_KEY)), in_menu(key(0x28)), in_menu(key(VKEY_RETURN))},
     {}},
    {"a shortcut typed in an edit ends its text first",
     {typed(1, "abc"),
      [] {
          Action a = typed(1, "abc", 'A');
          // key_use looks at Ctrl and Alt before it looks at the focused edit, so this key is sent
          // although an edit has the focus. record_action then writes the waiting putstr first and
          // the vkey after it.
          a.modifiers = MOD_CONTROL_KEY;
          return a;
      }()},
     {WINDOW_A, "ok = putstr(w, \"abc\", 1);", "ok = vkey(w, VK_CONTROL, VK_A);"}},
    {"texts are written as the tokenizer reads them",
     {click(KIND_BUTTON, "C:\\dir \"q\""), click(KIND_LIST, "\x95\x5c"), typed(1, "\x95\x5c\"x\t")},
     {WINDOW_A, "ok = clkitem(w, \"C:\\\\dir \\\"q\\\"\", CTRL_BUTTON);",
      "ok = clkitem(w, \"\x95\x5c\\\", CTRL_LISTBOX);", "ok = putstr(w, \"\x95\x5c\"x\\t\", 1);"}},
    {"a text longer than one literal is cut to what it holds",
     {typed(1, LONG_TEXT)},
     {WINDOW_A, "ok = putstr(w, \"" + std::string(253, 'x') + "\", 1);"}},
};

// The call lines of a script: the lines that are neither comments, checks,
// declarations nor its end.
std::vector<std::string> call_lines(const std::string& script) {
    // Works by prefix: comments begin with "//", checks with "if (", declarations with their type,
    // so "w = " and "ok = " pick out just the calls. Line breaks inside a text are written as
    // escapes and cannot split a call.
    std::vector<std::string> calls;
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find("\r\n", at);
        // Without a further line end, `end` is npos and the length is far too large; substr clamps
        // it to the rest of the script, and the next line then ends the loop.
        std::string line = script.substr(at, end - at);
        at = end == std::string::npos ? script.size() : end + 2;
        if (line.rfind("w = ", 0) == 0 || line.rfind("ok = ", 0) == 0) calls.push_back(line);
    }
    return calls;
}

// Returns what the checker logged for this script; an empty list means it had no complaint. The
// log is cleared just before the check, so messages from an earlier case do not count against this
// one.
std::vector<std::string> check_script(const std::string& script) {
    std::vector<char> text(script.begin(), script.end());
    reset_front_end();
    reset_executor();
    testhost_clear_log();
    check_script_text(text.data(), text.size());
    return testhost_log();
}

TEST(Recording, TableOfCases) {
    for (const Case& c : CASES) {
        // A new Recording for each case holds window 0 and no pending text, which is why every
        // case with a written action starts with a getwid line.
        Recording r;
        for (const Action& a : c.actions) record_action(&r, a);
        // Has to come before `r.steps` is examined: a text still being typed becomes a step only
        // here, as in the case that ends with "two" in edit 2.
        std::string script = finish_script(&r);
        EXPECT_EQ(call_lines(script), c.calls) << c.name << "\n" << script;
        EXPECT_EQ(check_script(script), std::vector<std::string>()) << c.name << "\n" << script;
        // Each step exits with its own number; the script ends with exit (0).
        ASSERT_EQ(r.steps.size(), c.calls.size()) << c.name;
        // Indexing is covered by the size check above, which leaves the test on a mismatch. Step i
        // carries number i + 1, in both its exit and its comment.
        for (size_t i = 0; i < r.steps.size(); i++) {
            std::string number = std::to_string(i + 1);
            // The closing parenthesis is part of the search, so step 1 is not satisfied by "exit
            // (11);".
            EXPECT_NE(r.steps[i].check.find("exit (" + number + ");"), std::string::npos) << c.name;
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(r.steps[i].comment.rfind("// " + number + ": ", 0), 0u) << c.name;
        }
        // 11 is the nine characters of "exit (0);" plus CR and LF.
        EXPECT_EQ(script.substr(script.size() - 11), "exit (0);\r\n") << c.name;
    }
}

// Looks at the steps directly and skips finish_script, which is possible because no action here
// leaves a text waiting.
TEST(Recording, CommentsSayWhatWasDoneOnOneLine) {
    Recording r;
    // Handle 0x1 differs from window_a's 0x100, so the check box that follows brings a second
    // window line. CR and LF each become one blank in the comments, hence the double blanks
    // expected below.
    record_action(&r, click(KIND_BUTTON, "line\r\nbreak", {}, CLICK_PLAIN, {0x1, "T\r\nU", "C"}));
    record_action(&r, check_box("Check A", false));
    record_action(&r, key('S', MOD_CONTROL_KEY | MOD_ALT_KEY));
    // Two window lines, the button, the check box and the key: the check box is therefore step 4,
    // at index 3.
    ASSERT_EQ(r.steps.size(), 5u);
    EXPECT_EQ(r.steps[0].comment, "// 1: the window \"T  U\" (class C) becomes the one acted on");
    EXPECT_EQ(r.steps[1].comment, "// 2: clicked the button \"line  break\"");
    EXPECT_EQ(r.steps[3].comment, "// 4: unchecked the check box \"Check A\"");
    // With Ctrl and Alt both held, the first match in MODIFIERS wins, so VK_CONTROL stays and Alt
    // is dropped with a note.
    EXPECT_NE(r.steps[4].comment.find("VK_CONTROL+VK_S (vkey holds one modifier"), std::string::npos);
}

// Pins down the order of key_use's tests without recording anything. Return is the one key whose
// use depends on `edit_multiline`; 0x25 is typed in an edit because it is not among the command
// keys, and 0xA3 is ignored as it lies between VKEY_LSHIFT and VKEY_RMENU.
TEST(Recording, KeyUse) {
    struct KeyCase {
        Action key;
        KeyUse use;
    } cases[] = {
        {key(VKEY_SHIFT), KEY_IGNORED},
        {key(0xA3), KEY_IGNORED},
        {in_menu(key(0x28)), KEY_IGNORED},
        {typed(1, "", 'Q'), KEY_TYPED},
        {typed(1, "", 0x25), KEY_TYPED},
        {typed(1, "", VKEY_RETURN), KEY_SENT},
        {typed(1, "", VKEY_RETURN, true), KEY_TYPED},
        {typed(1, "", VKEY_F1), KEY_SENT},
        {key('Q'), KEY_SENT},
        {key(0x20), KEY_SENT},
    };
    int n = 0;
    for (const KeyCase& c : cases) EXPECT_EQ(key_use(c.key), c.use) << "case " << n++;
}

}  // namespace
