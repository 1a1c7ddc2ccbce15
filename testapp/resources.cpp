// TestTovelin's resources: the dialog templates of the about box (100) and
// the main dialog (102), the system-menu string (101) and the program's icon
// (128), all in Korean.
#include "resources.h"

#include <iterator>

namespace {

// Without WS_GROUP a button joins the group opened by the label before it, and Windows moves the
// focus with the arrow keys inside such a group. WS_TABSTOP lets the Tab key reach each button on
// its own.
constexpr DWORD testButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;       // 0x50010000
// SS_LEFT is zero, so the value holds only the three window styles: 0x40000000 + 0x10000000 +
// 0x00020000.
constexpr DWORD rowLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT; // 0x50020000

// Ids 1000 to 1011 must stay equal to IDC_TEST1 to IDC_TEST12 and to the control ids in
// testScenarios, as nothing here ties them together at compile time. The label texts likewise
// repeat the scenario titles. Labels share the id -1 because no command comes from them. Array
// order matters for grouping: buttons 1007 and 1008 stand together with no label between them, so
// they share one group.
const DialogItem mainDialogItems[] = {
    {ControlClass::Button, 1000, "Test", 0, 148, 7, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 1: Simple Plane XML Parse", 0, 7, 10, 109, 8, rowLabel},
    {ControlClass::Button, 1001, "Test", 0, 149, 27, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 2: Get Child Elements, Attributes", 0, 7, 30, 124, 8,
     rowLabel},
    {ControlClass::Static, -1, "Test. 3: DOM Modify", 0, 7, 55, 124, 8, rowLabel},
    {ControlClass::Button, 1002, "Test", 0, 149, 51, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 4: Error Handling", 0, 7, 76, 124, 8, rowLabel},
    {ControlClass::Button, 1003, "Test", 0, 149, 72, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 5: Entity and Escape Char Test", 0, 7, 97, 124, 8, rowLabel},
    {ControlClass::Button, 1004, "Test", 0, 149, 93, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 6: Configurate Parse and Display", 0, 7, 118, 134, 8,
     rowLabel},
    {ControlClass::Button, 1005, "Test", 0, 149, 114, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 6: Using Custom Entity Table", 0, 7, 140, 134, 8, rowLabel},
    {ControlClass::Button, 1006, "Test", 0, 149, 136, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 8 escape", 0, 7, 160, 50, 8, rowLabel},
    {ControlClass::Button, 1007, "Test", 0, 149, 155, 50, 14, testButton},
    {ControlClass::Button, 1008, "Test", 0, 150, 175, 50, 14, testButton},
    {ControlClass::Static, -1, "Test. 9 : Branch Copy", 0, 7, 180, 72, 8, rowLabel},
    {ControlClass::Static, -1, "Test 10 : parsing with PI/CDATA/Comment", 0, 7, 199, 141, 8,
     rowLabel},
    {ControlClass::Button, 1009, "Test", 0, 150, 194, 50, 14, testButton},
    {ControlClass::Static, -1, "Test 11 : parsing html (un-welformed xml)", 0, 7, 218, 139, 8,
     rowLabel},
    {ControlClass::Button, 1010, "Test", 0, 150, 213, 50, 14, testButton},
    {ControlClass::Static, -1, "Test 12 'Find' search all childs nodes", 0, 7, 236, 123, 8,
     rowLabel},
    {ControlClass::Button, 1011, "Test", 0, 150, 234, 50, 14, testButton},
};

// The icon control leaves its text empty and names its picture by the icon group's number, which
// must exist in iconGroups. The button has the id IDOK, so pressing it runs the dialog's OK
// command, and BS_DEFPUSHBUTTON makes it the default for the Enter key.
const DialogItem aboutBoxItems[] = {
    {ControlClass::Static, -1, "", IDR_MAINFRAME, 11, 17, 20, 20,
     WS_CHILD | WS_VISIBLE | SS_ICON}, // 0x50000003
    {ControlClass::Static, -1, "TestTovelin 버전 1.0", 0, 40, 10, 119, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX}, // 0x50020080
    {ControlClass::Static, -1, "Tovelin XML 시험 프로그램", 0, 40, 25, 119, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT}, // 0x50020000
    {ControlClass::Button, IDOK, "확인", 0, 178, 7, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON}, // 0x50030001
};

// WS_SYSMENU gives a dialog the system menu and the close box; without it GetSystemMenu has no
// menu to return. The about box omits WS_VISIBLE since DoModal shows the dialog after
// OnInitDialog. WS_EX_APPWINDOW gives the main dialog a taskbar button. Item counts come from
// std::size, so adding a control needs no second edit.
const DialogTemplate dialogs[] = {
    {IDD_ABOUTBOX, LANG_KOREAN_KOREA, false,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, // 0x80C800C0
     0, 0, 0, 235, 55, "TestTovelin 정보", 9, 0, false, 1, "굴림", aboutBoxItems,
     static_cast<int>(std::size(aboutBoxItems))},
    {IDD_TESTTOVELIN_DIALOG, LANG_KOREAN_KOREA, true,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, // 0x90C800C0
     WS_EX_APPWINDOW, 0, 0, 319, 255, "TestTovelin", 9, 0, false, 1, "굴림", mainDialogItems,
     static_cast<int>(std::size(mainDialogItems))},
};

// The ampersand makes A the menu item's access key and is not displayed itself.
const StringResource strings[] = {
    {IDS_ABOUTBOX, LANG_KOREAN_KOREA, "TestTovelin 정보(&A)..."},
};

// The standard 16 colours, by palette index.
const std::uint32_t standardPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A page with a small tree of nodes on it: red for the root, blue for the
// children, green for their leaves.
const char* const bigPicture[] = {
    "................................", "....00000000000000000...........",
    "....0fffffffffffffff00..........", "....0fffffffffffffff070.........",
    "....0fffffffffffffff0770........", "....0fff000000ffffff07770.......",
    "....0fff099990ffffff077770......", "....0fff099990ffffff0777770.....",
    "....0fff099990ffffff00000000....", "....0fff099990fffffffffffff0....",
    "....0fff000000fffffffffffff0....", "....0fffff88fffffffffffffff0....",
    "....0fffff88fffffffffffffff0....", "....0fffff88fffff000000ffff0....",
    "....0fffff88fffff0cccc0ffff0....", "....0fffff88888880cccc0f22f0....",
    "....0fffff88888880cccc0f22f0....", "....0fffff88fffff0cccc0ffff0....",
    "....0fffff88fffff000000ffff0....", "....0fffff88fffffffffffffff0....",
    "....0fffff88fffffffffffffff0....", "....0fffff88fffffffffffffff0....",
    "....0fffff88fffff000000ffff0....", "....0fffff88fffff0cccc0ffff0....",
    "....0fffff88888880cccc0f22f0....", "....0fffff88888880cccc0f22f0....",
    "....0ffffffffffff0cccc0ffff0....", "....0ffffffffffff000000ffff0....",
    "....0ffffffffffffffffffffff0....", "....0ffffffffffffffffffffff0....",
    "....000000000000000000000000....", "................................",
};

// Each character is a hexadecimal palette index: '9' picks entry 9, 0xFF0000, and 'c' picks entry
// 12, 0x0000FF. A dot is no index and marks the area outside the page. This size has its own
// simpler drawing, without the green leaves.
const char* const smallPicture[] = {
    "..00000000......", "..0ffffff00.....", "..0f999ff070....", "..0f999ff0770...",
    "..0f999ff00000..", "..0ff8fffffff0..", "..0ff8ffcccff0..", "..0ff888cccff0..",
    "..0ff8ffcccff0..", "..0ff8fffffff0..", "..0ff8fffffff0..", "..0ff8ffcccff0..",
    "..0ff888cccff0..", "..0fffffcccff0..", "..0ffffffffff0..", "..000000000000..",
};

// The picture pointers carry no length, so the stated sizes must match the drawings: 32 strings of
// 32 characters, and 16 of 16. Four bits are enough to index the sixteen colours.
const IconImage programIconImages[] = {
    {32, 32, 4, standardPalette, bigPicture},
    {16, 16, 4, standardPalette, smallPicture},
};

// Both sizes sit under one number, so a large and a small icon can be taken from the same group.
const IconGroup iconGroups[] = {
    {IDR_MAINFRAME, LANG_KOREAN_KOREA, programIconImages,
     static_cast<int>(std::size(programIconImages))},
};

} // namespace

// A const object at namespace scope is private to its source file by default; the extern
// declaration in resources.h is what lets other files link to this one. The arrays it points to
// have static storage, so the pointers stay valid for the whole run.
const ResourceTable testTovelinResources = {
    dialogs,    static_cast<int>(std::size(dialogs)),
    strings,    static_cast<int>(std::size(strings)),
    iconGroups, static_cast<int>(std::size(iconGroups)),
};
