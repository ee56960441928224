#pragma once

// TARVEX_AVX2_CLONE before a function builds it twice, for AVX2 and for any
// x86-64 processor; the loader picks the one the processor runs (GCC's
// target_clones). With other compilers and processors the function is built
// once, as written.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TARVEX_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define TARVEX_AVX2_CLONE
#endif
