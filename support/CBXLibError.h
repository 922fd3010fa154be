// Base of the support classes that can fail: keeps the text of the last failure.
#pragma once

#include <string>

class CBXLibError {
public:
    CBXLibError() = default;
    virtual ~CBXLibError() = default;

    void SetErrorText(const char* text) { m_strLastError = text ? text : ""; }
    const std::string& GetLastErrorText() const { return m_strLastError; }

protected:
    std::string m_strLastError;
};
