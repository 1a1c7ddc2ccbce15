// Command targets with message maps, windows, dialogs, menus and paint
// contexts of the dialog framework layer.
#ifndef TOVELIN_FRAMEWORK_WND_H
#define TOVELIN_FRAMEWORK_WND_H

#include "framework/types.h"

class CCmdTarget;

/// One entry of a message map: a window message, or for WM_COMMAND a
/// notification code and a range of control or command ids, and the call
/// that runs its handler. An entry with message 0 ends a map.
struct MessageMapEntry {
    UINT message;
    UINT code;
    UINT firstId;
    UINT lastId;
    LRESULT (*call)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

/// A class's message map: its entries, in order, and its base class's map.
struct MessageMap {
    const MessageMap* (*base)(); ///< null for the root of the chain
    const MessageMapEntry* entries;
};

/// The root of every object that takes messages and commands.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    /// Runs the handler of a WM_COMMAND entry for the id and the notification
    /// code: the first match, searching this class's map and then its bases'.
    /// Returns FALSE when no entry matches.
    virtual BOOL OnCmdMsg(UINT id, int code);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    /// The first entry for the message (and, for WM_COMMAND, the id and code)
    /// along the chain of maps; null when none takes it.
    const MessageMapEntry* findMessageEntry(UINT message, UINT id, UINT code) const;
};

// Calls from a map entry to the member function of its class.
namespace messagemap {
template <class Member> struct ClassOf;
template <class C, class R, class... Args> struct ClassOf<R (C::*)(Args...)> { using Type = C; };
template <auto member> auto* target(CCmdTarget* object) {
    return static_cast<typename ClassOf<decltype(member)>::Type*>(object);
}
template <auto member> LRESULT callVoid(CCmdTarget* object, WPARAM, LPARAM) {
    (target<member>(object)->*member)();
    return 0;
}
template <auto member> LRESULT callSysCommand(CCmdTarget* object, WPARAM wParam, LPARAM lParam) {
    (target<member>(object)->*member)(static_cast<UINT>(wParam), lParam);
    return 0;
}
template <auto member> LRESULT callQueryDragIcon(CCmdTarget* object, WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((target<member>(object)->*member)());
}
} // namespace messagemap

// clang-format off

// Inside a class: declares its message map.
#define DECLARE_MESSAGE_MAP()                                                   \
protected:                                                                      \
    static const MessageMap* GetThisMessageMap();                               \
    const MessageMap* GetMessageMap() const override;

// Defines the message map of theClass, chained to that of baseClass; the
// entries stand between this and END_MESSAGE_MAP, in the order of search.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const MessageMap* theClass::GetMessageMap() const {                         \
        return GetThisMessageMap();                                             \
    }                                                                           \
    const MessageMap* theClass::GetThisMessageMap() {                           \
        using ThisClass [[maybe_unused]] = theClass;                            \
        using TheBaseClass = baseClass;                                         \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                       \
            {0, 0, 0, 0, nullptr}                                               \
        };                                                                      \
        static const MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                            \
    }

// Map entries. The handlers are members of the class of the map (or of a
// base, named with its class).
#define ON_COMMAND(id, memberFxn)                                               \
    {WM_COMMAND, 0, (id), (id), &messagemap::callVoid<&ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn)                                            \
    {WM_COMMAND, BN_CLICKED, (id), (id),                                        \
     &messagemap::callVoid<&ThisClass::memberFxn>},
#define ON_WM_SYSCOMMAND()                                                      \
    {WM_SYSCOMMAND, 0, 0, 0, &messagemap::callSysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_PAINT()                                                           \
    {WM_PAINT, 0, 0, 0, &messagemap::callVoid<&ThisClass::OnPaint>},
#define ON_WM_QUERYDRAGICON()                                                   \
    {WM_QUERYDRAGICON, 0, 0, 0,                                                 \
     &messagemap::callQueryDragIcon<&ThisClass::OnQueryDragIcon>},

// clang-format on

class CMenu;
class CWnd;

/// A rectangle with its size.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    int Width() const { return static_cast<int>(right - left); }
    int Height() const { return static_cast<int>(bottom - top); }
    operator LPRECT() { return this; }
};

/// What DoDataExchange is called with: the dialog, and the direction.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate; ///< TRUE: from the controls into the fields
    CWnd* m_pDlgWnd;
};

/// A window. Its messages go through WindowProc: to the handlers of the
/// message map, else to DefWindowProc, the default handling.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    HWND m_hWnd = nullptr; ///< null while the window does not exist

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    /// The system menu, or null when the window has none.
    CMenu* GetSystemMenu(BOOL revert) const;
    /// Sets the big or the small window icon; returns the one it replaces.
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

    /// Handles one message: the message map's handler, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    /// The default handling of the message that is being handled now.
    LRESULT Default();
    /// The default handling of any message. Every window of this layer is a
    /// dialog: closing it is its cancel command.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /// Runs a non-command message's map entry; FALSE when none takes it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// Routes WM_COMMAND: id in the low word, notification code in the high.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* exchange);
    /// Calls DoDataExchange; FALSE when the data is not valid.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage currentMessage_{0, 0, 0};
};

/// A dialog made from a dialog template of the resources.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    /// Makes the dialog's window from its template, calls OnInitDialog, shows
    /// the dialog and runs its modal loop while the windows below it take no
    /// input. Returns the result given to EndDialog, or -1 when the template
    /// is missing.
    virtual INT_PTR DoModal();
    /// Ends the modal loop; DoModal then returns the result.
    void EndDialog(int result);
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    /// Exchanges the data (UpdateData(FALSE)); TRUE: give the focus to the
    /// first control with a tab stop.
    virtual BOOL OnInitDialog();
    /// The OK command: takes the data and ends the dialog with IDOK.
    virtual void OnOK();
    /// The cancel command: ends the dialog with IDCANCEL.
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    int modalResult_ = -1;
    bool ended_ = false;
};

/// A menu.
class CMenu {
public:
    HMENU m_hMenu = nullptr;

    /// The menu object of the handle; null for a null handle.
    static CMenu* FromHandle(HMENU menu);
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) {
        return ::AppendMenuA(m_hMenu, flags, id, text);
    }
};

/// A device context for painting.
class CDC {
public:
    HDC m_hDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
};

/// Paints a window while it handles WM_PAINT; outside of that its context is
/// null. Painting ends when the object is destroyed.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
};

#endif
