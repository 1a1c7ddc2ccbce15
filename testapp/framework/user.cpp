// The user-interface functions, system menus, icons and resource look-ups of
// the layer, on Qt Widgets.
#include "framework/app.h"
#include "framework/records.h"
#include "framework/types.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <map>

namespace {

// GetSystemMetrics reports this size, and DrawIcon and the big window icon pick their pictures by
// it, so the three must stay equal for icons to be centred correctly.
constexpr int iconSize = 32;

// The standard items of a system menu. Only closing applies to a dialog
// without minimise and maximise boxes.
void addStandardItems(MenuRecord* menu) {
    // The item's id is the system command itself: choosing it sends WM_SYSCOMMAND with SC_CLOSE,
    // which CWnd::DefWindowProc turns into WM_CLOSE.
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "닫기(&C)");
}

// The first entry with the number wins; the language is not compared. A count of 0 gives null
// without reading the table.
template <class Resource> const Resource* findById(const Resource* resources, int count, UINT id) {
    for (int i = 0; i < count; ++i) {
        if (resources[i].id == id) {
            return &resources[i];
        }
    }
    return nullptr;
}

// A pixel's palette index, from its hex digit.
int paletteIndex(char digit) {
    // OR with 0x20 folds upper case to lower: 'B' (0x42) becomes 'b' (0x62), giving 1 + 10 = 11.
    // The digit must be a hex digit; '.' would give -2, so pictureOf tests for it first.
    return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

QImage pictureOf(const IconImage& image) {
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        const char* row = image.rows[y];
        for (int x = 0; x < image.width; ++x) {
            // Palette entries carry no alpha, so 0xFF is put in the top byte; without it the pixel
            // would be fully transparent in this format.
            const QRgb colour = row[x] == '.' ? qRgba(0, 0, 0, 0)
                                              : 0xFF000000u | image.palette[paletteIndex(row[x])];
            picture.setPixel(x, y, colour);
        }
    }
    return picture;
}

} // namespace

const DialogTemplate* findDialogTemplate(HINSTANCE module, UINT id) {
    if (module == nullptr || module->resources == nullptr) {
        return nullptr;
    }
    return findById(module->resources->dialogs, module->resources->dialogCount, id);
}

const StringResource* findStringResource(HINSTANCE module, UINT id) {
    if (module == nullptr || module->resources == nullptr) {
        return nullptr;
    }
    return findById(module->resources->strings, module->resources->stringCount, id);
}

const IconGroup* findIconGroup(HINSTANCE module, UINT id) {
    if (module == nullptr || module->resources == nullptr) {
        return nullptr;
    }
    return findById(module->resources->iconGroups, module->resources->iconGroupCount, id);
}

// The CMenu lies inside the menu's record, so the pointer is good only as long as that record and
// must not be deleted.
CMenu* CMenu::FromHandle(HMENU menu) {
    return menu != nullptr ? &menu->object : nullptr;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    if (window == nullptr || window->systemMenu == nullptr) {
        return nullptr;
    }
    // Reverting drops added items together with their connections. The caller gets null even on
    // success and must ask again with FALSE to reach the menu.
    if (revert) {
        window->systemMenu->menu->clear();
        addStandardItems(window->systemMenu);
        return nullptr;
    }
    return window->systemMenu;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    if (menu == nullptr) {
        return FALSE;
    }
    // MF_STRING is 0 and cannot be tested as a bit, so whatever is not a separator counts as text.
    if (flags & MF_SEPARATOR) {
        menu->menu->addSeparator();
        return TRUE;
    }
    if (text == nullptr) {
        return FALSE;
    }
    QAction* item = menu->menu->addAction(QString::fromUtf8(text));
    HWND window = menu->window;
    // The item is also the connection's context, so the connection ends with it. The lambda keeps
    // the raw window handle, so the record must outlive the menu's widget.
    QObject::connect(item, &QAction::triggered, item,
                     [window, id] { SendMessageA(window, WM_SYSCOMMAND, id, 0); });
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr || window->wnd == nullptr) {
        return 0;
    }
    return window->wnd->WindowProc(message, wParam, lParam);
}

HICON LoadIconA(HINSTANCE module, LPCSTR name) {
    // One record per icon group, for the life of the program: icons loaded
    // from resources are shared and never released.
    static std::map<const IconGroup*, IconRecord> loaded;
    // An empty group is refused here because iconImage reads the first picture without checking.
    const IconGroup* group = findIconGroup(module, resourceNumber(name));
    if (group == nullptr || group->imageCount == 0) {
        return nullptr;
    }
    // A map's elements stay in place when others are added, so handles given out earlier remain
    // valid, and loading the same group again gives the same handle.
    IconRecord& record = loaded[group];
    record.group = group;
    return &record;
}

BOOL IsIconic(HWND window) {
    return window != nullptr && window->widget->isMinimized();
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return iconSize;
    default:
        return 0;
    }
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, window->widget->width(), window->widget->height()};
    return TRUE;
}

BOOL DrawIcon(HDC context, int x, int y, HICON icon) {
    if (context == nullptr || icon == nullptr) {
        return FALSE;
    }
    context->painter->drawImage(QPoint(x, y), framework::iconImage(icon, iconSize));
    return TRUE;
}

namespace framework {

// The new menu must know its window before the standard items are added, because AppendMenuA
// copies the handle into each item's click action. The menu's widget is a child of the dialog's
// widget, which deletes it.
HWND makeWindowRecord(CWnd* wnd, QWidget* widget, bool systemMenu) {
    auto* window = new WindowRecord;
    window->wnd = wnd;
    window->widget = widget;
    if (systemMenu) {
        auto* menu = new MenuRecord;
        menu->menu = new QMenu(widget);
        menu->menu->setObjectName(QStringLiteral("systemMenu"));
        menu->window = window;
        menu->object.m_hMenu = menu;
        addStandardItems(menu);
        window->systemMenu = menu;
    }
    return window;
}

// Call this after the dialog's widget is deleted, and not with null. The system menu may be null,
// since deleting null does nothing.
void destroyWindowRecord(HWND window) {
    // The menu's widget went with the dialog's widget.
    delete window->systemMenu;
    delete window;
}

void openSystemMenu(HWND window, int globalX, int globalY) {
    if (window != nullptr && window->systemMenu != nullptr) {
        window->systemMenu->menu->exec(QPoint(globalX, globalY));
    }
}

// Only widths are compared, and a tie keeps the earlier picture: for size 32, widths 16 and 48 are
// both 16 away, so the first listed wins. The picture is not scaled. The icon must not be null.
QImage iconImage(HICON icon, int size) {
    const IconGroup& group = *icon->group;
    const IconImage* best = &group.images[0];
    for (int i = 1; i < group.imageCount; ++i) {
        if (std::abs(group.images[i].width - size) < std::abs(best->width - size)) {
            best = &group.images[i];
        }
    }
    return pictureOf(*best);
}

// Anything but ICON_BIG goes to the small slot, and a null icon empties its slot. The widget's
// icon is replaced as a whole, so it is rebuilt from both slots each time; otherwise setting one
// size would lose the other.
HICON setWindowIcon(HWND window, WPARAM which, HICON icon) {
    const int slot = which == ICON_BIG ? 1 : 0;
    HICON previous = window->icons[slot];
    window->icons[slot] = icon;
    QIcon pictures;
    if (HICON smallIcon = window->icons[0]) {
        pictures.addPixmap(QPixmap::fromImage(iconImage(smallIcon, 16)));
    }
    if (HICON bigIcon = window->icons[1]) {
        pictures.addPixmap(QPixmap::fromImage(iconImage(bigIcon, iconSize)));
    }
    window->widget->setWindowIcon(pictures);
    return previous;
}

} // namespace framework
