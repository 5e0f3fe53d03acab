// Decoding a 1 MB GBK web page: DetectTextEncoding (meta charset, UTF-8 check) plus
// ConvertTextEncoding to UTF-16, against one iconv call that converts the same bytes.

#include "web/text_encodings.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

namespace {

// A page declared GBK, about 1 MB of GBK bytes: CJK paragraphs with ASCII markup between them.
const ByteBuffer& GbkPage()
{
    // Built once on the first call and shared by all three benchmarks, so the text is encoded only
    // once and no benchmark times it.
    static const ByteBuffer page = [] {
        CWString text = u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                        u"<title>澄枫软件</title></head><body>\n";
        const CWString paragraph = u"<p class=\"c\">这是一段用于测试的中文文字，包含标点符号和数字 12345，"
                                   u"以及一些 English words。澄枫匣舟下载软件。</p>\n";
        // The text is counted in UTF-16 units, so doubling its size stops the loop past 1,100,000
        // bytes of UTF-16. Each GBK character takes one or two bytes, so the encoded page comes
        // out somewhat smaller.
        while (text.size() * 2 < 1'100'000)
            text += paragraph;
        text += u"</body></html>\n";
        ByteBuffer bytes;
        // If GBK encoding fails, the page is empty and every benchmark then measures an empty
        // buffer.
        if (!EncodeCharset(text, "gbk", bytes))
            bytes.clear();
        return bytes;
    }();
    return page;
}

void BM_DetectAndConvert(benchmark::State& state)
{
    const ByteBuffer& page = GbkPage();
    size_t units = 0;
    for (auto _ : state) {
        // The copy keeps the shared page unchanged. bytes is handed to ConvertTextEncoding, and
        // its size afterwards is read as UTF-16 units.
        ByteBuffer bytes = page;
        int32_t markLength = 0;
        CWString source = DetectTextEncoding(bytes, true, &markLength);
        CWString target = u"UTF-16";
        ConvertTextEncoding(bytes, source, target, markLength);
        // Only the last iteration's count is reported, which is enough because every pass converts
        // the same page.
        units = bytes.size() / 2;
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["units"] = static_cast<double>(units);
    // Throughput counts the GBK input bytes, not the UTF-16 output, so the three benchmarks
    // compare on one scale.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_DetectAndConvert)->Unit(benchmark::kMillisecond);

// The detection alone, for the share of each step.
void BM_DetectOnly(benchmark::State& state)
{
    const ByteBuffer& page = GbkPage();
    for (auto _ : state) {
        int32_t markLength = 0;
        // Detection only reads the page, so no copy is made here.
        benchmark::DoNotOptimize(DetectTextEncoding(page, true, &markLength));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_DetectOnly)->Unit(benchmark::kMillisecond);

void BM_IconvOnce(benchmark::State& state)
{
    const ByteBuffer& page = GbkPage();
    size_t units = 0;
    for (auto _ : state) {
        // Each GBK character, of one or two bytes, becomes one UTF-16 unit of two bytes, so twice
        // the input size is always room enough.
        ByteBuffer out(page.size() * 2);
        // Opening and closing the converter inside the loop charges its setup to every pass.
        iconv_t converter = iconv_open("UTF-16LE", "CP936");
        char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(page.data()));
        size_t inLeft = page.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size();
        iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        iconv_close(converter);
        // What iconv consumed from outLeft, halved, gives the UTF-16 units written.
        units = (out.size() - outLeft) / 2;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["units"] = static_cast<double>(units);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_IconvOnce)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
