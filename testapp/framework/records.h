// The records behind the layer's handles, and the helpers its sources share.
// Only the layer's own sources include this.
#ifndef TOVELIN_FRAMEWORK_RECORDS_H
#define TOVELIN_FRAMEWORK_RECORDS_H

#include "framework/resource_data.h"
#include "framework/wnd.h"

class QFont;
class QImage;
class QMenu;
class QPaintEvent;
class QPainter;
class QWidget;

/// A dialog's window: the object that takes its messages and the widget.
struct WindowRecord {
    CWnd* wnd = nullptr;
    QWidget* widget = nullptr;
    MenuRecord* systemMenu = nullptr;    ///< null when the dialog has none
    HICON icons[2] = {nullptr, nullptr}; ///< by ICON_SMALL and ICON_BIG
    QPaintEvent* paintEvent = nullptr;   ///< set while WM_PAINT is handled
};

/// A menu, and the window whose system menu it is.
struct MenuRecord {
    QMenu* menu = nullptr;
    HWND window = nullptr;
    CMenu object;
};

/// An icon group loaded from the resources.
struct IconRecord {
    const IconGroup* group = nullptr;
};

/// A paint context: the painter of one WM_PAINT.
struct PaintRecord {
    QPainter* painter = nullptr;
};

namespace framework {

/// The dialog font for a template's typeface and size: "굴림" maps to the
/// installed Korean fonts, NanumGothic first, then Noto Sans CJK KR, else the
/// toolkit's default family.
QFont dialogFont(const char* typeface, int pointSize);

/// Makes the window record of a dialog's widget; with a system menu the
/// standard one (its close item) is made too.
HWND makeWindowRecord(CWnd* wnd, QWidget* widget, bool systemMenu);
/// Destroys the record and its system menu (not the widget).
void destroyWindowRecord(HWND window);
/// Opens the window's system menu at the global position; nothing without one.
void openSystemMenu(HWND window, int globalX, int globalY);

/// The picture of the icon whose size is closest to size × size.
QImage iconImage(HICON icon, int size);
/// WM_SETICON: sets the window's small or big icon; returns the previous one.
HICON setWindowIcon(HWND window, WPARAM which, HICON icon);

} // namespace framework

#endif
