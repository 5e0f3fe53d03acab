#pragma once
// Compresses a body the way a server sends it with "Content-Encoding: gzip".

#include <cstdint>
#include <string>

std::string Gzip(const std::string& text);
// The gzip form of `count` copies of one byte, made without holding them: a small body that
// expands far (about 1000 to 1).
std::string GzipRepeated(char byte, uint64_t count);
