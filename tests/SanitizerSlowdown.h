#pragma once

// Whether this test runs in a sanitizer build, and how many times longer it waits there: the
// sanitized program runs several times slower, the more so on a busy machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DZ_SANITIZED 1
#endif
#endif

#ifdef DZ_SANITIZED
constexpr int sanitizerSlowdown = 5;
#else
constexpr int sanitizerSlowdown = 1;
#endif
