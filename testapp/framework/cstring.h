// The framework's string.
#ifndef TOVELIN_FRAMEWORK_CSTRING_H
#define TOVELIN_FRAMEWORK_CSTRING_H

#include "framework/types.h"

#include <string>

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : text_(text != nullptr ? text : "") {}

    /// Loads string `id` of the resource module. When there is none the
    /// text is empty and the result FALSE.
    BOOL LoadString(UINT id);
    BOOL IsEmpty() const { return text_.empty(); }
    int GetLength() const { return static_cast<int>(text_.size()); }
    operator LPCSTR() const { return text_.c_str(); }

private:
    std::string text_;
};

#endif
