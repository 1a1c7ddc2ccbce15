// The framework's string: loading from the string resources.
#include "framework/cstring.h"
#include "framework/app.h"
#include "framework/resource_data.h"

BOOL CString::LoadString(UINT id) {
    // Strings are kept in blocks of sixteen, which the block number names.
    const HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(id / 16 + 1), RT_STRING);
    const StringResource* found = findStringResource(module, id);
    text_ = found != nullptr && found->text != nullptr ? found->text : "";
    return found != nullptr && !text_.empty();
}
