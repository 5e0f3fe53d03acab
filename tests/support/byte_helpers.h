#pragma once
// Small byte helpers that several tests share.

#include "framework/core/byte_buffer.h"
#include "framework/core/text.h"
#include "framework/system/files.h"

#include <gtest/gtest.h>

#include <string_view>

inline ByteBuffer Bytes(std::string_view text) { return ByteBuffer(text); }

// The whole file, or nothing (a failed test) when it cannot be read.
inline ByteBuffer FileBytes(const CWString& path)
{
    ByteBuffer bytes;
    EXPECT_TRUE(FsReadFile(path, bytes));
    return bytes;
}
