// Reading a self-nested object from its stream form: a JSON node chain (each node the only child
// of the one before, 24 bytes a level) of 1,000 levels and of the deepest nesting a stream may
// hold. Each level is read into a fresh node and moved into place, so the read is linear in the
// depth; 16,000 levels (384 KB) are refused once the limit is passed.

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
        const bool read = node.ReadFromStream(reader);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(node);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadDeepJsonNode)->Arg(1000)->Arg(ObjectBase::kMaxStreamNesting)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
