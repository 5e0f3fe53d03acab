#pragma once
// Compresses a body the way a server sends it with "Content-Encoding: gzip".

#include <string>

std::string Gzip(const std::string& text);
