// Reading a self-nested object from its stream form: a JSON node chain of 16,000 levels (each
// node the only child of the one before), about 384 KB. Each level is read into a fresh node
// and moved into place, so the read is linear in the depth.

#include "commandset/file_drop_json.h"

#include <benchmark/benchmark.h>

namespace {

ByteBuffer DeepChainStream(int depth)
{
    ChengFengJSONJieDian node;
    for (int level = 1; level < depth; ++level) {
        ChengFengJSONJieDian outer;
        outer.depth = level;
        outer.children.push_back(std::move(node));
        node = std::move(outer);
    }
    ByteBuffer bytes;
    ByteStreamWriter writer(bytes);
    node.WriteToStream(writer);
    return bytes;
}

void BM_ReadDeepJsonNode(benchmark::State& state)
{
    const ByteBuffer bytes = DeepChainStream(int(state.range(0)));
    for (auto _ : state) {
        ChengFengJSONJieDian node;
        ByteStreamReader reader(bytes);
        if (!node.ReadFromStream(reader))
            state.SkipWithError("read refused");
        benchmark::DoNotOptimize(node);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadDeepJsonNode)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
