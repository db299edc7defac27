// Data-parallel loops over a small pool of threads shared by the whole process, for work that
// reads and computes but holds no lock (scanning files, counting text). The pool starts on first
// use with one thread per core and lives until exit.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::util_io {

// Calls body(worker, index) once for every index in [0, count), on the calling thread (worker
// 0) and on up to `workers` - 1 pool threads (workers 1, 2, ...). No two calls with the same
// worker run at once, so per-worker scratch needs no lock. Returns when every call has returned;
// the caller always takes part, so a busy pool only makes the loop slower, never stuck. The first
// exception a call throws stops the handing out of indexes and is rethrown here.
void parallel_for(std::size_t count, std::size_t workers,
                  const std::function<void(std::size_t worker, std::size_t index)>& body);

}  // namespace velmora::util_io
