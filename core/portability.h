#pragma once
// Compiler-specific hints, each behind one name with a fallback, so that the
// core builds alike with g++, clang and mingw g++. A fallback changes speed
// only, never what the code does.

#if defined(__has_attribute)
#define TQMAPPER_HAS_ATTRIBUTE(name) __has_attribute(name)
#else
#define TQMAPPER_HAS_ATTRIBUTE(name) 0
#endif

#if defined(__has_builtin)
#define TQMAPPER_HAS_BUILTIN(name) __has_builtin(name)
#else
#define TQMAPPER_HAS_BUILTIN(name) 0
#endif

// Inlines a small hot function even where the compiler counts a cold path in
// it (a raise) against inlining.
#if TQMAPPER_HAS_ATTRIBUTE(always_inline)
#define TQMAPPER_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TQMAPPER_ALWAYS_INLINE inline
#endif

// Starts loading the cache line at `address`, to be read (or written) soon,
// so that the load overlaps the work in between.
#if TQMAPPER_HAS_BUILTIN(__builtin_prefetch)
#define TQMAPPER_PREFETCH(address) __builtin_prefetch(address)
#define TQMAPPER_PREFETCH_FOR_WRITE(address) __builtin_prefetch(address, 1)
#else
#define TQMAPPER_PREFETCH(address) static_cast<void>(address)
#define TQMAPPER_PREFETCH_FOR_WRITE(address) static_cast<void>(address)
#endif

// 1 where AddressSanitizer instruments the build, for code that steps aside
// so that the sanitizer sees every allocation: g++ defines
// __SANITIZE_ADDRESS__, clang 14 answers only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TQMAPPER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQMAPPER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TQMAPPER_ADDRESS_SANITIZER
#define TQMAPPER_ADDRESS_SANITIZER 0
#endif
