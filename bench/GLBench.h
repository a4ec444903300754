// The GL side of the benchmark program, for its main (BenchMain.cpp). The GL benchmarks
// themselves (GLBench.cpp) register with Google Benchmark like any other; what main needs is the
// renderer's name for the table's heading, asked of a context that lives and dies in a child
// process, because the start-up benchmark forks from a process that has never opened one.
#ifndef GL_BENCH_H
#define GL_BENCH_H

#include <string>

// "llvmpipe (LLVM 15.0.6, 256 bits)" and the like; empty when no context can be made.
std::string glRendererName();

#endif
