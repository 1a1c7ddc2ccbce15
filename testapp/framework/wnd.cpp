// Message maps, windows and dialogs of the layer: a dialog's widgets are
// built from its template, and the toolkit's events become window messages.
#include "framework/wnd.h"
#include "framework/app.h"
#include "framework/records.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include <cstring>
#include <vector>

namespace {

// Rounds a * b / c to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that it cannot overflow. Half the divisor is added before
    // dividing: 50 * 7 / 4 is (350 + 2) / 4 = 88. Negative products are rounded as positive ones
    // and negated. The divisor must be positive.
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c));
}

// Dialog units for one font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        // Dividing by 26 gives twice the average width; adding 1 and halving then rounds it. A
        // total of 390 gives 15, then 16 / 2 = 8, for a true average of 7.5.
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The average width of the 52 letters, rounded to whole pixels.
        baseX_ = (letters / 26 + 1) / 2;
        baseY_ = metrics.height();
    }

    // Each value is rounded separately. With a base of 7 by 16 pixels, a control of 50 by 14 units
    // becomes 88 by 28 pixels.
    QRect toPixels(int x, int y, int cx, int cy) const {
        return QRect(mulDiv(x, baseX_, 4), mulDiv(y, baseY_, 8), mulDiv(cx, baseX_, 4),
                     mulDiv(cy, baseY_, 8));
    }

private:
    int baseX_;
    int baseY_;
};

Qt::WindowFlags frameFlags(const DialogTemplate& dialog) {
    // An application window gets its own button on the task bar.
    Qt::WindowFlags flags = (dialog.exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    // This hint turns off Qt's default title bar buttons, so only what the template's style asks
    // for is added below.
    flags |= Qt::CustomizeWindowHint;
    // WS_CAPTION consists of two bits, and both must be set; a plain non-zero test would also
    // accept a frame with just one of them.
    if ((dialog.style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if (dialog.style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (dialog.style & WS_MINIMIZEBOX) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (dialog.style & WS_MAXIMIZEBOX) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    return flags;
}

// A dialog's top-level widget. Its events go to the dialog's window
// procedure as the messages a dialog would get.
class DialogWidget final : public QDialog {
public:
    // Sets up the frame, font and size only. The controls wait for build(), because they need the
    // window record, and that record needs this widget first. The template's x and y are not used.
    DialogWidget(const DialogTemplate& dialog, QWidget* owner)
        : QDialog(owner, frameFlags(dialog)) {
        setObjectName(QStringLiteral("dialog%1").arg(dialog.id));
        setWindowTitle(QString::fromUtf8(dialog.caption));
        QFont font = QApplication::font();
        if (dialog.style & DS_SETFONT) {
            font = framework::dialogFont(dialog.typeface, dialog.pointSize);
            if (dialog.weight != 0) {
                font.setWeight(static_cast<QFont::Weight>(dialog.weight));
            }
            font.setItalic(dialog.italic);
        }
        // The controls inherit this font and build() measures with it, so the client size and the
        // control positions come from the same dialog units.
        setFont(font);
        // Qt places the window: over its owner, or where the desktop puts
        // new windows. A modal frame has a fixed size.
        const QSize client = DialogUnits(font).toPixels(0, 0, dialog.cx, dialog.cy).size();
        if (dialog.style & DS_MODALFRAME) {
            setFixedSize(client);
        } else {
            resize(client);
        }
    }

    // Makes the controls in template order, which Qt takes as the tab order.
    void build(const DialogTemplate& dialog, HWND window) {
        // Set before any control exists, since the controls' commands and the system menu are sent
        // through this handle.
        window_ = window;
        const DialogUnits units(font());
        int group = 0;
        QLabel* waitingForBuddy = nullptr;
        for (int i = 0; i < dialog.itemCount; ++i) {
            const DialogItem& item = dialog.items[i];
            // The first control opens group 0 whatever its style; each later WS_GROUP starts the
            // next. Styles group, none, group, none give 0, 0, 1, 1. eventFilter relies on these
            // numbers.
            if (i > 0 && (item.style & WS_GROUP)) {
                ++group;
            }
            QWidget* control = makeControl(item);
            control->setProperty("controlId", item.id);
            QRect place = units.toPixels(item.x, item.y, item.cx, item.cy);
            if (auto* label = qobject_cast<QLabel*>(control)) {
                if (label->pixmap().isNull()) {
                    // The first label with an access key waits for the next control that is not a
                    // label; further labels in between do not replace it. QLabel treats '&' as an
                    // access key mark only once it has a buddy.
                    if (waitingForBuddy == nullptr && !(item.style & SS_NOPREFIX) &&
                        label->text().contains(QLatin1Char('&'))) {
                        waitingForBuddy = label;
                    }
                } else {
                    // An icon static takes the size of its icon.
                    place.setSize(label->pixmap().size());
                }
            } else if (waitingForBuddy != nullptr) {
                // A label's access key moves the focus to the next control.
                waitingForBuddy->setBuddy(control);
                waitingForBuddy = nullptr;
            }
            control->setGeometry(place);
            // Set explicitly for hidden controls too, because Qt shows a dialog's children along
            // with it unless they were hidden on purpose.
            control->setVisible((item.style & WS_VISIBLE) != 0);
            // Labels take no focus, so they get no filter, but they are still listed below and
            // counted in the groups.
            if (control->focusPolicy() != Qt::NoFocus) {
                control->installEventFilter(this);
            }
            controls_.push_back({control, group});
        }
        if (dialog.style & WS_SYSMENU) {
            auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
            connect(key, &QShortcut::activated, this, [this] {
                const QPoint corner = mapToGlobal(QPoint(0, 0));
                framework::openSystemMenu(window_, corner.x(), corner.y());
            });
        }
    }

    // Looks for StrongFocus, which makeControl gives to buttons with WS_TABSTOP. It tests isHidden
    // rather than isVisible because DoModal calls this before the dialog is shown, when no control
    // is visible yet.
    void focusFirstTabStop() {
        for (const Control& control : controls_) {
            if (control.widget->focusPolicy() == Qt::StrongFocus && !control.widget->isHidden() &&
                control.widget->isEnabled()) {
                control.widget->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // Escape: the cancel command.
    void reject() override {
        // QDialog::reject is not called, so Escape by itself closes nothing. The dialog ends only
        // if the command's handler calls EndDialog.
        SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    // The window is gone; events that still arrive are not handled.
    void forgetWindow() { window_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (window_ == nullptr) {
            return;
        }
        // CPaintDC makes a painter only while this is set. It is cleared straight after the
        // message because the event does not outlive this call.
        window_->paintEvent = event;
        SendMessageA(window_, WM_PAINT, 0, 0);
        window_->paintEvent = nullptr;
    }

    // The title bar's close button: the close command of the system menu.
    void closeEvent(QCloseEvent* event) override {
        // The event is refused so that Qt does not close the window itself. The message goes on as
        // WM_CLOSE and then as the IDCANCEL command, so a handler can keep the dialog open.
        event->ignore();
        SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    // A right click on the background or on a label opens the system menu.
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Buttons pass an unused right click on to the dialog, so the child under the pointer is
        // checked here. No child means the background.
        QWidget* target = childAt(event->pos());
        if (target != nullptr && qobject_cast<QLabel*>(target) == nullptr) {
            event->ignore();
            return;
        }
        framework::openSystemMenu(window_, event->globalPos().x(), event->globalPos().y());
    }

    // Arrow keys move the focus within a control's group only.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool forward = key->key() == Qt::Key_Down || key->key() == Qt::Key_Right;
        const bool backward = key->key() == Qt::Key_Up || key->key() == Qt::Key_Left;
        // An arrow key with a modifier is left to the control.
        if ((!forward && !backward) || key->modifiers() != Qt::NoModifier) {
            return false;
        }
        const int count = static_cast<int>(controls_.size());
        int at = 0;
        while (at < count && controls_[at].widget != watched) {
            ++at;
        }
        if (at == count) {
            return false;
        }
        // Visit the other controls of the group in turn, wrapping around.
        for (int step = 1; step < count; ++step) {
            // Going back adds count - step, which keeps the index from turning negative. With 4
            // controls and the focus at 1, backward visits 0, 3, 2. Controls of other groups are
            // passed over, which makes the move wrap within the group.
            const Control& next = controls_[(at + (forward ? step : count - step)) % count];
            if (next.group == controls_[at].group && next.widget->focusPolicy() != Qt::NoFocus &&
                next.widget->isVisible() && next.widget->isEnabled()) {
                next.widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        // The key is swallowed even when no other control could take the focus; otherwise the
        // button's own arrow handling could move it out of the group.
        return true;
    }

private:
    struct Control {
        QWidget* widget;
        int group;
    };

    // Anything that is not a button becomes a label. The new widget is a child of the dialog,
    // which deletes it.
    QWidget* makeControl(const DialogItem& item) {
        const QString text = QString::fromUtf8(item.text != nullptr ? item.text : "");
        if (item.windowClass == ControlClass::Button) {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(true);
            // The low four bits are compared as one value, so flags above them, such as
            // WS_TABSTOP, do not disturb the test.
            button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
            // Without WS_TABSTOP the button is skipped by Tab and by focusFirstTabStop, but a
            // click or an arrow key can still give it the focus.
            button->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            const WPARAM command = MAKEWPARAM(static_cast<WORD>(item.id), BN_CLICKED);
            // The handle is read when the click comes, not stored in the lambda, so after
            // forgetWindow a click goes to a null window and is dropped.
            connect(button, &QPushButton::clicked, this,
                    [this, command] { SendMessageA(window_, WM_COMMAND, command, 0); });
            return button;
        }
        auto* label = new QLabel(this);
        label->setFocusPolicy(Qt::NoFocus);
        if ((item.style & SS_TYPEMASK) == SS_ICON) {
            const HINSTANCE module =
                AfxFindResourceHandle(MAKEINTRESOURCEA(item.imageId), RT_GROUP_ICON);
            // If the icon is missing the label stays empty, and build() keeps the size from the
            // template.
            if (HICON icon = LoadIconA(module, MAKEINTRESOURCEA(item.imageId))) {
                label->setPixmap(
                    QPixmap::fromImage(framework::iconImage(icon, GetSystemMetrics(SM_CXICON))));
            }
            return label;
        }
        // Plain text keeps characters such as '<' from being taken as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setText(text);
        return label;
    }

    // Null before build() and after forgetWindow(); SendMessageA and openSystemMenu both accept
    // that.
    HWND window_ = nullptr;
    std::vector<Control> controls_;
};

// The cast is unchecked and holds because DoModal gives its window record a DialogWidget.
DialogWidget* widgetOf(HWND window) {
    return static_cast<DialogWidget*>(window->widget);
}

} // namespace

namespace framework {

QFont dialogFont(const char* typeface, int pointSize) {
    static const char* const koreanStandIns[] = {"NanumGothic", "Noto Sans CJK KR"};
    QFont font = QApplication::font();
    if (typeface != nullptr && std::strcmp(typeface, "굴림") == 0) {
        for (const char* family : koreanStandIns) {
            if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
                font.setFamily(QString::fromUtf8(family));
                break;
            }
        }
    } else if (typeface != nullptr && QFontDatabase::hasFamily(QString::fromUtf8(typeface))) {
        font.setFamily(QString::fromUtf8(typeface));
    }
    font.setPointSize(pointSize);
    return font;
}

} // namespace framework

// Command targets.

const MessageMap* CCmdTarget::GetThisMessageMap() {
    // This is the root of the map chain: the entry with message 0 ends the table, and the null
    // base ends the walk in findMessageEntry.
    static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// Searches the object's own class first and then its bases, so a derived class's entry for IDOK
// wins over CDialog's. Id and code count only for WM_COMMAND; other messages match on the message
// number alone.
const MessageMapEntry* CCmdTarget::findMessageEntry(UINT message, UINT id, UINT code) const {
    for (const MessageMap* map = GetMessageMap(); map != nullptr;
         map = map->base != nullptr ? map->base() : nullptr) {
        for (const MessageMapEntry* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) {
                continue;
            }
            if (message != WM_COMMAND ||
                (entry->code == code && entry->firstId <= id && id <= entry->lastId)) {
                return entry;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    const MessageMapEntry* entry = findMessageEntry(WM_COMMAND, id, static_cast<UINT>(code));
    if (entry == nullptr) {
        return FALSE;
    }
    // The handler's result is dropped: TRUE means that a handler was found and run, not that it
    // succeeded.
    entry->call(this, 0, 0);
    return TRUE;
}

// Windows.

CWnd::~CWnd() {
    // Clears the application's pointer, which DoModal would otherwise use as the owner of a later
    // dialog after this window is gone.
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
    }
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Default() reads the message being handled; handlers may send others.
    const CurrentMessage outer = currentMessage_;
    // The outer message is put back at the end, so a WM_SYSCOMMAND handler that sends WM_CLOSE and
    // then calls Default() still passes on WM_SYSCOMMAND. The object must not be deleted by its
    // own handler, since it is written to afterwards.
    currentMessage_ = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    currentMessage_ = outer;
    return result;
}

LRESULT CWnd::Default() {
    return DefWindowProc(currentMessage_.message, currentMessage_.wParam, currentMessage_.lParam);
}

// FALSE tells WindowProc to go on to DefWindowProc. Commands take their own way through OnCommand
// and OnCmdMsg, which lets CDialog offer them to the application as well.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) {
            return FALSE;
        }
        *result = 0;
        return TRUE;
    }
    const MessageMapEntry* entry = findMessageEntry(message, 0, 0);
    if (entry == nullptr) {
        return FALSE;
    }
    *result = entry->call(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window, before DoModal makes it or after it is gone, there is no default action.
    if (m_hWnd == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF063 also counts as SC_CLOSE
        // (0xF060).
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessage(WM_CLOSE);
        }
        return 0;
    case WM_CLOSE:
        // Closing becomes the cancel command, so the close button, the system menu and Escape all
        // reach the same IDCANCEL handler.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        return 0;
    case WM_ICONERASEBKGND:
        if (HDC context = reinterpret_cast<HDC>(wParam)) {
            context->painter->fillRect(m_hWnd->widget->rect(), m_hWnd->widget->palette().window());
            return 1;
        }
        return 0;
    case WM_SETICON:
        return reinterpret_cast<LRESULT>(
            framework::setWindowIcon(m_hWnd, wParam, reinterpret_cast<HICON>(lParam)));
    default:
        // WM_PAINT included: Qt paints the background and the controls.
        return 0;
    }
}

void CWnd::DoDataExchange(CDataExchange*) {}

// The flag gives the direction: OnInitDialog passes FALSE to fill the controls, OnOK passes TRUE
// to read them back.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CWnd::OnPaint() {
    Default();
}

// Dialogs.

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Builds the dialog, runs it until EndDialog and takes it down again, all within this call.
// Returns -1 when the template is missing, else the value given to EndDialog. The window handle is
// valid only between these steps.
INT_PTR CDialog::DoModal() {
    const HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(m_nIDTemplate), RT_DIALOG);
    const DialogTemplate* dialog = findDialogTemplate(module, m_nIDTemplate);
    if (dialog == nullptr) {
        return -1;
    }
    // The owner: the parent, else the main window when that is another.
    CWnd* owner = m_pParentWnd;
    // When this dialog is itself the main window it gets no owner, as it cannot own itself.
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd;
    }
    QWidget* ownerWidget =
        owner != nullptr && owner->m_hWnd != nullptr ? owner->m_hWnd->widget : nullptr;

    // The order is fixed: the record needs the widget, and the controls made by build() need the
    // record.
    auto* widget = new DialogWidget(*dialog, ownerWidget);
    m_hWnd = framework::makeWindowRecord(this, widget, (dialog->style & WS_SYSMENU) != 0);
    widget->build(*dialog, m_hWnd);
    // Both are reset so that the same object can be shown again. The -1 remains if the loop ends
    // without EndDialog.
    modalResult_ = -1;
    ended_ = false;
    // OnInitDialog runs with all controls made but the dialog not yet shown. FALSE means it has
    // set the focus itself.
    if (OnInitDialog()) {
        widget->focusFirstTabStop();
    }
    // OnInitDialog may already have called EndDialog; starting the loop then would show a dialog
    // that has ended.
    if (!ended_) {
        widget->exec();
    }
    // Deleting the widget can still raise events, so it is cut off from the handlers first.
    widget->forgetWindow();
    delete widget;
    // As the dialog goes, its owner becomes the active window again.
    if (ownerWidget != nullptr) {
        ownerWidget->activateWindow();
    }
    // The record goes after the widget, because the menu items and controls refer to it until they
    // are deleted.
    framework::destroyWindowRecord(m_hWnd);
    m_hWnd = nullptr;
    return modalResult_;
}

// The result and flag are stored first, then done() ends the loop in DoModal. The window is not
// destroyed here, so the calling handler can still use it until it returns.
void CDialog::EndDialog(int result) {
    modalResult_ = result;
    ended_ = true;
    if (m_hWnd != nullptr) {
        widgetOf(m_hWnd)->done(result);
    }
}

BOOL CDialog::OnCmdMsg(UINT id, int code) {
    // Commands that the dialog does not take go to the application.
    if (CWnd::OnCmdMsg(id, code)) {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(id, code);
}

BOOL CDialog::OnInitDialog() {
    // The controls already exist here, so DoDataExchange can fill them. The TRUE below lets
    // DoModal choose the first focus.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // The data is read while the controls still exist; they are deleted before DoModal returns.
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    // Nothing is read back, so what was entered in the controls is left behind.
    EndDialog(IDCANCEL);
}

// Painting.

CPaintDC::CPaintDC(CWnd* window) {
    HWND handle = window != nullptr ? window->m_hWnd : nullptr;
    // Qt allows painting on a widget only during its paint event, so outside WM_PAINT no painter
    // is made, and DrawIcon returns FALSE for a null context.
    if (handle != nullptr && handle->paintEvent != nullptr) {
        m_hDC = new PaintRecord{new QPainter(handle->widget)};
    }
}

CPaintDC::~CPaintDC() {
    if (m_hDC != nullptr) {
        // Deleting the painter ends the painting, which must happen before the paint event
        // returns, so keep a CPaintDC as a local of the WM_PAINT handler.
        delete m_hDC->painter;
        delete m_hDC;
    }
}
