// TestTovelin's shell on the framework layer, driven through the real
// widgets on Qt's offscreen platform: the dialogs are run modally and the
// test acts from inside their modal loops as each window is shown.
#include "scenarios.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tovelin;

// The name this test program was started as: the application title.
std::string programName;

// A scenario's text as a message box shows it: each "\r\n" one line break.
std::string asShown(std::string text) {
    // Erasing the "\r" leaves at on the "\n", where the search resumes: "a\r\nb" becomes "a\nb". A
    // lone "\r" is kept, while the message box shows it as a line break, so this suits texts
    // without one.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// Stores the texts already converted by asShown, so that they can be compared directly with what
// was read from a message box.
class CollectingSink : public MessageSink {
public:
    void show(const char* text) override { texts.push_back(asShown(text)); }
    std::vector<std::string> texts;
};

// Runs the scenario directly, with no window involved. The result is what the message boxes are
// expected to show.
std::vector<std::string> textsOf(void (*scenario)(MessageSink&)) {
    CollectingSink sink;
    scenario(sink);
    return sink.texts;
}

// The dialog's controls, in the order they were made.
std::vector<QWidget*> controlsOf(QWidget* dialog) {
    // Qt lists children in the order they were added. The controlId property tells the template's
    // controls from other children of the dialog, such as the system menu.
    std::vector<QWidget*> controls;
    for (QObject* child : dialog->children()) {
        if (child->isWidgetType() && child->property("controlId").isValid()) {
            controls.push_back(static_cast<QWidget*>(child));
        }
    }
    return controls;
}

// Gives the first match, or null if there is none. The labels of the main dialog share the id -1,
// so asking for -1 gives the label of Test 1.
QWidget* controlWithId(QWidget* dialog, int id) {
    for (QWidget* control : controlsOf(dialog)) {
        if (control->property("controlId").toInt() == id) {
            return control;
        }
    }
    return nullptr;
}

// Dialog units to pixels for the dialog's font, by the usual rule.
struct DialogUnits {
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // letters / 26 is twice the average width of the 52 letters, and adding 1 before halving
        // rounds it. With letters at 371 that is 14, then 15 / 2 = 7.
        baseX = (letters / 26 + 1) / 2;
        baseY = metrics.height();
    }
    // A horizontal unit is a quarter of baseX and a vertical one an eighth of baseY, rounded to
    // the nearest pixel. With baseX 7, 50 units are 352 / 4 = 88; with baseY 15, 14 units are 214
    // / 8 = 26.
    int x(int units) const { return (units * baseX + 2) / 4; }
    int y(int units) const { return (units * baseY + 4) / 8; }
    int baseX;
    int baseY;
};

// Runs dialogs modally and acts on each window once it has been shown.
// The main dialog goes to onMain (once per run) and is closed with Escape
// afterwards if it is still open; about boxes go to onAbout and are closed
// with their OK button; message boxes are read and closed with theirs.
class ShellTest : public ::testing::Test {
protected:
    // What a message box looked like, taken as plain values because the box is closed right after
    // it is read.
    struct MessageBoxSeen {
        std::string text;
        std::string caption;
        int buttons;
        bool plainText;
        bool modal;
        QSize size;
    };

    // A filter on the application object sees the events of all widgets, including dialogs the
    // test has no pointer to. It is removed in TearDown, while watcher_ still exists.
    void SetUp() override { qApp->installEventFilter(&watcher_); }
    void TearDown() override { qApp->removeEventFilter(&watcher_); }

    // Arms the callback for the next main dialog. It must be called again before each further run,
    // since mainSeen_ otherwise keeps act from calling it. Tests use it directly when they do not
    // create the dialog themselves.
    void whenMainDialogShows(std::function<void(QDialog*)> inside) {
        onMain_ = std::move(inside);
        mainSeen_ = false;
    }

    // Returns once the dialog has ended, so inside and whatever it opens have finished by then.
    // Locals captured by reference therefore stay valid.
    INT_PTR runModal(CDialog& dialog, std::function<void(QDialog*)> inside) {
        whenMainDialogShows(std::move(inside));
        return dialog.DoModal();
    }

    // Optional, and called before act closes the window. They must be set before the action that
    // opens the window.
    std::function<void(QDialog*)> onAbout;
    std::function<void(QMenu*)> onMenu;
    std::vector<MessageBoxSeen> messageBoxes;
    int aboutBoxes = 0;

private:
    class Watcher : public QObject {
    public:
        explicit Watcher(ShellTest& test) : test_(test) {}
        // Reports each top-level window that is shown. Returning false lets the event go on to the
        // widget as usual.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow()) {
                // The window may be destroyed before the queued call runs; the pointer is then
                // null and the call does nothing.
                QPointer<QWidget> shown(static_cast<QWidget*>(watched));
                // The Show event arrives before the dialog's modal loop has started. Queuing the
                // call lets that loop run it, so closing the window from act really ends the loop.
                QMetaObject::invokeMethod(
                    this,
                    [this, shown] {
                        if (shown)
                            test_.act(shown);
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }

    private:
        ShellTest& test_;
    };

    // Tells windows apart by object name, and menus by type. It can be entered again while a
    // callback is still running, for instance when a button clicked in onMain_ opens a message
    // box.
    void act(QWidget* window) {
        const QString name = window->objectName();
        auto* dialog = qobject_cast<QDialog*>(window);
        if (name == QStringLiteral("dialog102") && !mainSeen_) {
            // Set before the callback, because the callback may run event loops of its own or show
            // the dialog again, and must not be started a second time.
            mainSeen_ = true;
            onMain_(dialog);
            // A failed ASSERT returns from the callback early. Without this the dialog would stay
            // open and DoModal would not return, hanging the test program.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        } else if (name == QStringLiteral("dialog100")) {
            // Counted before the callback and the click, so the count is up to date as soon as the
            // call that opened the box returns.
            ++aboutBoxes;
            if (onAbout) {
                onAbout(dialog);
            }
            static_cast<QPushButton*>(controlWithId(dialog, IDOK))->click();
        } else if (name == QStringLiteral("messageBox")) {
            auto* text = dialog->findChild<QLabel*>(QStringLiteral("messageText"));
            const auto buttons = dialog->findChildren<QPushButton*>();
            // Everything is read before the click below, which ends the box.
            messageBoxes.push_back({text->text().toStdString(), dialog->windowTitle().toStdString(),
                                    static_cast<int>(buttons.size()),
                                    text->textFormat() == Qt::PlainText,
                                    dialog->windowModality() != Qt::NonModal, dialog->size()});
            buttons.front()->click();
        } else if (auto* menu = qobject_cast<QMenu*>(window)) {
            if (onMenu) {
                onMenu(menu);
            }
            // Hiding the menu ends its event loop, so the code that opened it can go on.
            menu->hide();
        }
    }

    Watcher watcher_{*this};
    // Called without a check for emptiness, so whenMainDialogShows has to come before a main
    // dialog is shown.
    std::function<void(QDialog*)> onMain_;
    bool mainSeen_ = false;
};

// Puts other resources in place for one test.
class ResourcesInPlace {
public:
    // Remembers the handle in use before replacing it. The table is held by pointer and must
    // outlive this object.
    explicit ResourcesInPlace(const ResourceTable& resources)
        : module_{programName.c_str(), &resources}, previous_(AfxGetResourceHandle()) {
        AfxSetResourceHandle(&module_);
    }
    // Runs on every way out of the scope, so a failed assertion cannot leave the replacement in
    // force for later tests.
    ~ResourcesInPlace() { AfxSetResourceHandle(previous_); }

private:
    // Its address is the resource handle while this object lives, so the object has to stay where
    // it is.
    ModuleRecord module_;
    HINSTANCE previous_;
};

// Asks for both the large and the small icon, 32 and 16 pixels square.
bool hasBothIconSizes(QWidget* window) {
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    return sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16));
}

// One row of a dialog template. Position and size are in dialog units; expectControls turns them
// into pixels.
struct ExpectedControl {
    bool button;
    int id;
    const char* text;
    int x, y, cx, cy;
    DWORD style;
};

constexpr DWORD testButton = 0x50010000;
constexpr DWORD rowLabel = 0x50020000;

// The order is the template's and matters, since expectControls compares by index. It is not
// regular: the button comes first for Test 1, the label for Test 3.
const ExpectedControl mainDialogControls[] = {
    {true, 1000, "Test", 148, 7, 50, 14, testButton},
    {false, -1, "Test. 1: Simple Plane XML Parse", 7, 10, 109, 8, rowLabel},
    {true, 1001, "Test", 149, 27, 50, 14, testButton},
    {false, -1, "Test. 2: Get Child Elements, Attributes", 7, 30, 124, 8, rowLabel},
    {false, -1, "Test. 3: DOM Modify", 7, 55, 124, 8, rowLabel},
    {true, 1002, "Test", 149, 51, 50, 14, testButton},
    {false, -1, "Test. 4: Error Handling", 7, 76, 124, 8, rowLabel},
    {true, 1003, "Test", 149, 72, 50, 14, testButton},
    {false, -1, "Test. 5: Entity and Escape Char Test", 7, 97, 124, 8, rowLabel},
    {true, 1004, "Test", 149, 93, 50, 14, testButton},
    {false, -1, "Test. 6: Configurate Parse and Display", 7, 118, 134, 8, rowLabel},
    {true, 1005, "Test", 149, 114, 50, 14, testButton},
    {false, -1, "Test. 6: Using Custom Entity Table", 7, 140, 134, 8, rowLabel},
    {true, 1006, "Test", 149, 136, 50, 14, testButton},
    {false, -1, "Test. 8 escape", 7, 160, 50, 8, rowLabel},
    {true, 1007, "Test", 149, 155, 50, 14, testButton},
    {true, 1008, "Test", 150, 175, 50, 14, testButton},
    {false, -1, "Test. 9 : Branch Copy", 7, 180, 72, 8, rowLabel},
    {false, -1, "Test 10 : parsing with PI/CDATA/Comment", 7, 199, 141, 8, rowLabel},
    {true, 1009, "Test", 150, 194, 50, 14, testButton},
    {false, -1, "Test 11 : parsing html (un-welformed xml)", 7, 218, 139, 8, rowLabel},
    {true, 1010, "Test", 150, 213, 50, 14, testButton},
    {false, -1, "Test 12 'Find' search all childs nodes", 7, 236, 123, 8, rowLabel},
    {true, 1011, "Test", 150, 234, 50, 14, testButton},
};

// Compares three lists index by index: the widgets made, the template they were made from, and the
// expected rows. The style comes from the template, the rest from the widgets.
void expectControls(QDialog* dialog, const DialogTemplate& data, const ExpectedControl* expected,
                    int count) {
    // Measured with the dialog's own font, so the expected pixels follow the metrics it really
    // has.
    const DialogUnits units(dialog->font());
    const std::vector<QWidget*> controls = controlsOf(dialog);
    // Both counts are checked before anything is indexed. A failure returns from this function
    // alone; the caller carries on.
    ASSERT_EQ(static_cast<int>(controls.size()), count);
    ASSERT_EQ(data.itemCount, count);
    for (int i = 0; i < count; ++i) {
        const ExpectedControl& want = expected[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " \"" << want.text << "\"");
        QWidget* control = controls[i];
        EXPECT_EQ(control->property("controlId").toInt(), want.id);
        EXPECT_EQ(data.items[i].style, want.style);
        EXPECT_TRUE(control->isVisible());
        const QPoint position(units.x(want.x), units.y(want.y));
        EXPECT_EQ(control->pos(), position);
        if (want.button) {
            auto* button = qobject_cast<QPushButton*>(control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text().toStdString(), want.text);
            EXPECT_EQ(button->size(), QSize(units.x(want.cx), units.y(want.cy)));
            // The low four bits hold the kind of button. 0x50030001 gives 1, so the about box's
            // button must be the default one, while 0x50010000 gives 0 and is not checked.
            if ((want.style & 0x0F) == 1) {
                EXPECT_TRUE(button->isDefault()) << "the default push button";
            }
        } else {
            auto* label = qobject_cast<QLabel*>(control);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), want.text);
            if (!label->pixmap().isNull()) {
                // An icon static takes its icon's size.
                EXPECT_EQ(label->size(), QSize(32, 32));
            } else {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_EQ(label->size(), QSize(units.x(want.cx), units.y(want.cy)));
            }
        }
    }
}

TEST_F(ShellTest, MainDialogHasItsControlsInTemplateOrder) {
    TestDialog dialog;
    runModal(dialog, [](QDialog* window) {
        EXPECT_EQ(window->windowTitle().toStdString(), "TestTovelin");
        // QFontInfo tells which font is really used, while font() would repeat the one asked for.
        // A missing font is noticed here.
        EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), "NanumGothic");
        EXPECT_EQ(window->font().pointSize(), 9);
        const DialogUnits units(window->font());
        // The size is that of the client area, without frame and title bar.
        EXPECT_EQ(window->size(), QSize(units.x(319), units.y(255)));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a modal frame is not resizable";
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "it has a task-bar button";
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        // Goes through the current resource handle, so it finds the template the dialog was built
        // from.
        const DialogTemplate* data =
            findDialogTemplate(AfxGetResourceHandle(), IDD_TESTTOVELIN_DIALOG);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->style, 0x90C800C0u);
        EXPECT_EQ(data->exStyle, 0x00040000u);
        EXPECT_EQ(data->language, 0x0412);
        expectControls(window, *data, mainDialogControls,
                       static_cast<int>(std::size(mainDialogControls)));
    });
}

TEST_F(ShellTest, FocusStartsOnTheFirstButtonAndFollowsTheTemplate) {
    TestDialog dialog;
    runModal(dialog, [](QDialog* window) {
        QWidget* first = controlWithId(window, IDC_TEST1);
        EXPECT_EQ(window->focusWidget(), first);
        // Tab order: the twelve buttons in template order, then round again.
        std::vector<int> order;
        // The focus chain is a ring, so following it from the first button leads back there and
        // ends the loop.
        QWidget* at = first;
        do {
            // The chain also holds widgets that are no tab stops, such as the labels, and the
            // dialog itself. Strong focus without being a window leaves the push buttons.
            if (at->focusPolicy() == Qt::StrongFocus && at->isWindow() == false) {
                order.push_back(at->property("controlId").toInt());
            }
            at = at->nextInFocusChain();
        } while (at != first);
        const std::vector<int> buttons = {1000, 1001, 1002, 1003, 1004, 1005,
                                          1006, 1007, 1008, 1009, 1010, 1011};
        EXPECT_EQ(order, buttons);
        // Each button is alone in its group: arrow keys keep the focus.
        first->setFocus();
        // Qt can move the focus between neighbouring buttons with the arrow keys, so an unchanged
        // focus shows that the grouping works.
        QTest::keyClick(first, Qt::Key_Down);
        EXPECT_EQ(window->focusWidget(), first);
    });
}

TEST_F(ShellTest, SystemMenuEndsWithTheAboutItem) {
    TestDialog dialog;
    runModal(dialog, [](QDialog* window) {
        auto* menu = window->findChild<QMenu*>(QStringLiteral("systemMenu"));
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_FALSE(items[0]->isSeparator()) << "the standard close item comes first";
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text().toStdString(), "TestTovelin 정보(&A)...");
    });
    // Looking at the menu's items must not have opened anything.
    EXPECT_EQ(aboutBoxes, 0);
}

TEST_F(ShellTest, AboutItemOpensTheAboutBox) {
    TestDialog dialog;
    // Runs inside the about box's modal loop, which is itself nested in the main dialog's.
    onAbout = [](QDialog* about) {
        EXPECT_EQ(about->windowTitle().toStdString(), "TestTovelin 정보");
        const DialogTemplate* data = findDialogTemplate(AfxGetResourceHandle(), IDD_ABOUTBOX);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->style, 0x80C800C0u);
        const DialogUnits units(about->font());
        EXPECT_EQ(about->size(), QSize(units.x(235), units.y(55)));
        // The wording of this line is taken from the template, so its text is compared only with
        // the template's own; the last check of this callback requires that it is not empty. With
        // any count but 4 it stays empty and expectControls reports the count.
        const char* secondLine = data->itemCount == 4 ? data->items[2].text : "";
        const ExpectedControl controls[] = {
            {false, -1, "", 11, 17, 20, 20, 0x50000003},
            {false, -1, "TestTovelin 버전 1.0", 40, 10, 119, 8, 0x50020080},
            {false, -1, secondLine, 40, 25, 119, 8, 0x50020000},
            {true, IDOK, "확인", 178, 7, 50, 14, 0x50030001},
        };
        expectControls(about, *data, controls, 4);
        // The icon is the first control in the template.
        auto* picture = qobject_cast<QLabel*>(controlsOf(about).front());
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull()) << "the static shows icon 128";
        EXPECT_STRNE(secondLine, "");
    };
    runModal(dialog, [](QDialog* window) {
        // Returns only after act has closed the about box, so the count below is final.
        window->findChild<QMenu*>(QStringLiteral("systemMenu"))->actions().last()->trigger();
    });
    EXPECT_EQ(aboutBoxes, 1);
}

TEST_F(ShellTest, OnlyBitsFourToFifteenOfASystemCommandAreCompared) {
    TestDialog dialog;
    std::vector<int> opened;
    runModal(dialog, [&](QDialog*) {
        // Goes one step beyond the block on both sides. With the low four bits masked off, 15
        // gives 0, 16 to 31 give 16, and 32 gives 32, so the middle sixteen open the box.
        for (UINT command = 15; command <= 32; ++command) {
            const int before = aboutBoxes;
            // The about box is opened and closed again within this call, which is why the count
            // can be compared right after it.
            SendMessageA(dialog.m_hWnd, WM_SYSCOMMAND, command, 0);
            if (aboutBoxes > before) {
                opened.push_back(static_cast<int>(command));
            }
        }
    });
    std::vector<int> sixteenToThirtyOne;
    for (int command = 16; command <= 31; ++command) {
        sixteenToThirtyOne.push_back(command);
    }
    EXPECT_EQ(opened, sixteenToThirtyOne);
}

TEST_F(ShellTest, RightClickOnTheBackgroundOrALabelOpensTheSystemMenu) {
    struct Case {
        const char* where;
        int controlId; // 0: the background
        bool opens;
    };
    // The id -1 picks the first label. The button stands for a control on which a right click
    // opens no menu.
    const Case cases[] = {{"background", 0, true}, {"label", -1, true}, {"button", 1000, false}};
    TestDialog dialog;
    int menusShown = 0;
    onMenu = [&](QMenu* menu) {
        EXPECT_EQ(menu->objectName().toStdString(), "systemMenu");
        ++menusShown;
    };
    runModal(dialog, [&](QDialog* window) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            // Four pixels inside the lower right corner, where there is no control: the rightmost
            // ones end at 150 + 50 = 200 of 319 units.
            QPoint point(window->width() - 4, window->height() - 4);
            if (c.controlId != 0) {
                point = controlWithId(window, c.controlId)->geometry().center();
            }
            const int before = menusShown;
            // childAt gives null over the bare background, and the event then goes to the dialog
            // itself. Over a label it starts at the label, as a real click would, and has to reach
            // the dialog from there.
            QWidget* target = window->childAt(point) != nullptr ? window->childAt(point) : window;
            QContextMenuEvent click(QContextMenuEvent::Mouse, target->mapFrom(window, point),
                                    window->mapToGlobal(point));
            QApplication::sendEvent(target, &click);
            // act runs from an event loop, so the count can change before sendEvent returns only
            // if the menu runs one of its own while open.
            EXPECT_EQ(menusShown > before, c.opens);
        }
        // Alt+Space opens it too.
        const int before = menusShown;
        // The key goes to the focused widget, so the dialog is made the active window first.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window->focusWidget(), Qt::Key_Space, Qt::AltModifier);
        EXPECT_EQ(menusShown, before + 1);
    });
}

TEST_F(ShellTest, IconsAreSetWithoutTheAboutStringOrWithoutASystemMenu) {
    // Copying the table copies its pointers, so the two variants share with the original whatever
    // is not replaced here.
    ResourceTable noString = testTovelinResources;
    noString.strings = nullptr;
    noString.stringCount = 0;

    // The templates need a copy of their own, since clearing a style bit through the shared
    // pointer would change the resources for later tests.
    std::vector<DialogTemplate> dialogs(testTovelinResources.dialogs,
                                        testTovelinResources.dialogs +
                                            testTovelinResources.dialogCount);
    for (DialogTemplate& dialog : dialogs) {
        if (dialog.id == IDD_TESTTOVELIN_DIALOG) {
            dialog.style &= ~WS_SYSMENU;
        }
    }
    ResourceTable noSystemMenu = testTovelinResources;
    // The count in the table still fits, as the vector holds the same number of templates. The
    // vector must not grow while the table points to it.
    noSystemMenu.dialogs = dialogs.data();

    struct Case {
        const char* name;
        const ResourceTable* resources;
        int menuItems; // -1: no system menu
    };
    // Without the string the menu keeps just its close item, with neither the separator nor the
    // about item.
    const Case cases[] = {{"without string 101", &noString, 1},
                          {"without a system menu", &noSystemMenu, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the dialog and so destroyed after it: the replacement resources are in
        // place for the dialog's whole life.
        ResourcesInPlace resources(*c.resources);
        TestDialog dialog;
        runModal(dialog, [&](QDialog* window) {
            auto* menu = window->findChild<QMenu*>(QStringLiteral("systemMenu"));
            if (c.menuItems < 0) {
                EXPECT_EQ(menu, nullptr);
            } else {
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menu->actions().size(), c.menuItems);
            }
            // Checked in both cases, to show that a skipped about item does not also skip the
            // icons.
            EXPECT_TRUE(hasBothIconSizes(window));
        });
    }
}

TEST_F(ShellTest, EachButtonShowsTheTextsOfItsScenario) {
    // By the label beside each button; the seventh label reads "Test. 6" too.
    struct Case {
        const char* label;
        void (*scenario)(MessageSink&);
    };
    const Case cases[] = {
        {"Test. 1: Simple Plane XML Parse", runTest1},
        {"Test. 2: Get Child Elements, Attributes", runTest2},
        {"Test. 3: DOM Modify", runTest3},
        {"Test. 4: Error Handling", runTest4},
        {"Test. 5: Entity and Escape Char Test", runTest5},
        {"Test. 6: Configurate Parse and Display", runTest6},
        {"Test. 6: Using Custom Entity Table", runTest7},
        {"Test. 8 escape", runTest8},
        {"Test. 9 : Branch Copy", runTest9},
        {"Test 10 : parsing with PI/CDATA/Comment", runTest10},
        {"Test 11 : parsing html (un-welformed xml)", runTest11},
        {"Test 12 'Find' search all childs nodes", runTest12},
    };
    TestDialog dialog;
    runModal(dialog, [&](QDialog* window) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            // The button on the label's row.
            QLabel* label = nullptr;
            for (auto* candidate : window->findChildren<QLabel*>()) {
                if (candidate->text().toStdString() == c.label) {
                    label = candidate;
                }
            }
            ASSERT_NE(label, nullptr);
            QPushButton* button = nullptr;
            for (auto* candidate : window->findChildren<QPushButton*>()) {
                // Compares vertical centres, because a label and its button differ in height and
                // top edge. In dialog units the label of Test 8 is centred at 164, its button at
                // 162 and the next button at 182, so distance 2 wins over 18.
                const int distance =
                    std::abs(candidate->geometry().center().y() - label->geometry().center().y());
                if (button == nullptr || distance < std::abs(button->geometry().center().y() -
                                                             label->geometry().center().y())) {
                    button = candidate;
                }
            }
            // The list grows over the whole test, so the boxes of the previous button have to go
            // first.
            messageBoxes.clear();
            // The click returns after the scenario has shown its last text. Each box has been read
            // and closed by act in the meantime.
            button->click();
            // The direct run comes second; the comparison relies on a scenario giving the same
            // texts on each run.
            const std::vector<std::string> expected = textsOf(c.scenario);
            // Must hold before the loop below indexes both lists.
            ASSERT_EQ(messageBoxes.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(messageBoxes[i].text, expected[i]) << "text " << i;
                EXPECT_EQ(messageBoxes[i].caption, programName);
                EXPECT_EQ(messageBoxes[i].buttons, 1);
            }
        }
    });
}

TEST_F(ShellTest, MessageBoxShowsItsTextAsPlainText) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Covers "\r\n" and a lone "\r" as line breaks, TABs kept, markup and entities shown as
    // written, and an empty text, which still opens a box.
    const Case cases[] = {
        {"\r\n<a>\r\n\t<b x=\"1\" />\r\n</a>", "\n<a>\n\t<b x=\"1\" />\n</a>"},
        {"<b>not bold</b> &amp; <br>", "<b>not bold</b> &amp; <br>"},
        {"'<NoCloseTag> ... </XML>' is not wel-formed.",
         "'<NoCloseTag> ... </XML>' is not wel-formed."},
        {"a\tb\rc\nd", "a\tb\nc\nd"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messageBoxes.clear();
        // The call blocks until act clicks the button, and the result shows that the click counts
        // as OK.
        EXPECT_EQ(AfxMessageBox(c.text, MB_OK, 0), IDOK);
        ASSERT_EQ(messageBoxes.size(), 1u);
        EXPECT_EQ(messageBoxes[0].text, c.shown);
        EXPECT_TRUE(messageBoxes[0].plainText);
        EXPECT_TRUE(messageBoxes[0].modal);
        EXPECT_EQ(messageBoxes[0].caption, programName);
        EXPECT_EQ(messageBoxes[0].buttons, 1);
    }
    // A leading line break is an empty first line, not dropped.
    messageBoxes.clear();
    AfxMessageBox("one line");
    AfxMessageBox("\r\none line");
    ASSERT_EQ(messageBoxes.size(), 2u);
    // The texts differ only in the leading break, so the greater height can come only from the
    // additional line.
    EXPECT_GT(messageBoxes[1].size.height(), messageBoxes[0].size.height());
}

TEST_F(ShellTest, LongestTextsFitOnA1024By768Screen) {
    // Room left for the frame, the title bar and a task bar.
    const QSize room(1024 - 16, 768 - 80);
    for (auto scenario : {runTest1, runTest9, runTest11}) {
        messageBoxes.clear();
        // The sink holds the texts with "\n" in place of "\r\n", which the message box lays out as
        // the same lines.
        CollectingSink sink;
        scenario(sink);
        for (const std::string& text : sink.texts) {
            AfxMessageBox(text.c_str());
        }
        // Without this check the loop below would pass on an empty list.
        ASSERT_EQ(messageBoxes.size(), sink.texts.size());
        for (const MessageBoxSeen& box : messageBoxes) {
            EXPECT_LE(box.size.width(), room.width()) << box.text;
            EXPECT_LE(box.size.height(), room.height()) << box.text;
        }
    }
}

TEST_F(ShellTest, MinimisedDialogDrawsTheIconCentredWithTruncatingDivision) {
    TestDialog dialog;
    runModal(dialog, [&](QDialog* window) {
        // A client area 4 narrower than the icon: x = (28 - 32 + 1) / 2 = -1,
        // and y = (40 - 32 + 1) / 2 = 4.
        window->setFixedSize(28, 40);
        window->showMinimized();
        ASSERT_TRUE(IsIconic(dialog.m_hWnd));
        QImage shot(28, 40, QImage::Format_ARGB32);
        // A new QImage has undefined contents. The strong colour also makes pixels that were not
        // painted stand out from the icon's.
        shot.fill(Qt::magenta);
        // With this flag alone the child widgets are not rendered, so no button can cover the
        // icon.
        window->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Brought to the same format as shot, so that pixel values can be compared directly.
        const QImage icon =
            window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        // Whether the icon's opaque pixels appear at offset dx, dy.
        auto drawnAt = [&](int dx, int dy) {
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QPoint source(x - dx, y - dy);
                    if (icon.rect().contains(source) && qAlpha(icon.pixel(source)) == 255 &&
                        shot.pixel(x, y) != icon.pixel(source)) {
                        return false;
                    }
                }
            }
            return true;
        };
        // Truncation makes -3 / 2 equal to -1, whereas rounding down would give -2. The
        // neighbouring offsets must fail, or drawnAt would prove nothing.
        EXPECT_TRUE(drawnAt(-1, 4));
        EXPECT_FALSE(drawnAt(-2, 4));
        EXPECT_FALSE(drawnAt(0, 4));
        window->showNormal();
    });
}

TEST_F(ShellTest, QueryDragIconGivesTheSharedIcon) {
    TestDialog dialog;
    runModal(dialog, [&](QDialog*) {
        const LRESULT dragged = SendMessageA(dialog.m_hWnd, WM_QUERYDRAGICON, 0, 0);
        const HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
        // Two null handles would compare equal below, so this check has to come first.
        EXPECT_NE(icon, nullptr);
        EXPECT_EQ(reinterpret_cast<HICON>(dragged), icon);
    });
}

TEST_F(ShellTest, DialogEndsOnCloseAndOnEscape) {
    struct Case {
        const char* how;
        std::function<void(QDialog*)> end;
    };
    // All three ways must have the same outcome: the dialog closed, IDCANCEL returned and no other
    // box opened.
    const Case cases[] = {
        {"the title bar's close button", [](QDialog* window) { window->close(); }},
        {"Escape", [](QDialog* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Escape); }},
        {"the system menu's close item",
         [](QDialog* window) {
             window->findChild<QMenu*>(QStringLiteral("systemMenu"))->actions().first()->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TestDialog dialog;
        // Starts as true so that the test fails if the callback never runs.
        bool stillOpen = true;
        const INT_PTR result = runModal(dialog, [&](QDialog* window) {
            c.end(window);
            // Read inside the callback, because act closes a dialog that is still open afterwards
            // and would hide a way of closing that did not work.
            stillOpen = window->isVisible();
        });
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(result, IDCANCEL);
        // The window handle is cleared when DoModal returns, so it cannot be used to reach the
        // closed window.
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(aboutBoxes, 0);
        EXPECT_TRUE(messageBoxes.empty());
    }
}

TEST_F(ShellTest, InitInstanceRunsTheMainDialogAndReturnsFalse) {
    ASSERT_EQ(AfxGetApp(), &theApp);
    bool seen = false;
    bool mainWindowSet = false;
    // InitInstance creates the dialog itself, so the callback is armed here without runModal.
    whenMainDialogShows([&](QDialog* window) {
        seen = true;
        // The main window pointer is set only while the dialog runs, so the finding is kept in a
        // variable and checked afterwards.
        mainWindowSet = theApp.m_pMainWnd != nullptr && theApp.m_pMainWnd->m_hWnd != nullptr;
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    });
    // In MFC a false result tells the framework to end the program instead of entering the main
    // message loop, which suits a program that is just one dialog.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(mainWindowSet);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr) << "the dialog is gone";
}

} // namespace

// Under LeakSanitizer: fontconfig keeps its configuration for the life of
// the process, depending on how it was set up; that is not ours.
extern "C" const char* __lsan_default_suppressions() {
    // One pattern to a line; it matches leaks with that library in their call stack and leaves
    // others reported.
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    // Removes the test framework's own options from argv before anything else reads it.
    testing::InitGoogleTest(&argc, argv);
    // Must be set before the Qt application object exists, since Qt chooses its platform when that
    // is created. The 1 replaces a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string path = argc > 0 ? argv[0] : "shell_test";
    // "/build/shell_test" gives "shell_test". Without a slash, npos + 1 wraps to 0 and the whole
    // path is taken.
    programName = path.substr(path.find_last_of('/') + 1);
    // Points into path and serves as the module handle, so both variables have to live until
    // AfxWinTerm has returned.
    ModuleRecord program{path.c_str(), &testTovelinResources};
    // An array rather than a literal, because the parameter is a pointer to writable characters.
    char noCommandLine[] = "";
    AfxWinInit(&program, nullptr, noCommandLine, SW_SHOWNORMAL);
    // The result is kept so that the framework can be shut down after the last test and before the
    // exit status is returned.
    const int result = RUN_ALL_TESTS();
    AfxWinTerm();
    return result;
}
