#pragma once
// The only exception type the program raises: an integer code and a description.

#include "framework/core/text.h"

#include <cstdint>
#include <exception>
#include <string>

class RuntimeException : public std::exception {
public:
    RuntimeException(int32_t code, CWString description)
        : code(code), description(std::move(description)), utf8Description(Utf8FromText(this->description)) {}

    const char* what() const noexcept override { return utf8Description.c_str(); }

    int32_t code = 0;
    CWString description;

private:
    std::string utf8Description;
};
