# The standard headers nearly every file includes, parsed once per target instead of once per
# file: most of a file's compile time is spent in headers, and CI builds everything three times.
set(CF_PRECOMPILED_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <deque> <functional> <list>
  <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <tuple> <type_traits>
  <unordered_map> <utility> <vector>)

# Precompiles the standard headers, and the given headers after them, for one target.
function(cf_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${CF_PRECOMPILED_STANDARD_HEADERS} ${ARGN})
endfunction()
