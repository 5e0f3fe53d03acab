/*
 * Builds gzip bodies with zlib for tests. Gzip compresses a whole string with a single deflate
 * call. GzipRepeated feeds one reused 64 KiB block of the byte to deflate as often as count needs,
 * draining the output through a 16 KiB buffer, so the full uncompressed data is never held.
 */
#include "tests/support/gzip.h"

#include <zlib.h>

#include <algorithm>

std::string Gzip(const std::string& text)
{
    z_stream stream{};
    // Window bits of 15 + 16 ask zlib for a gzip header and trailer instead of the zlib wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized from deflateBound plus a margin, so one Z_FINISH call can finish the
    // stream; total_out then trims it.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string GzipRepeated(char byte, uint64_t count)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string block(size_t{1} << 16, byte);
    std::string out;
    char buffer[1 << 14];
    for (uint64_t left = count;;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        left -= take;
        // Only the last block finishes the stream; a count of 0 makes the first, empty block the
        // last, giving a valid empty gzip body.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}
