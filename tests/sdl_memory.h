#pragma once

#include <SDL.h>

#include <cstddef>

namespace zq::test {

// SDL's own allocations of at least `bytes` fail while this lives (a texture's memory, say, as
// when the device is out of it); SDL's allocator serves all the others, and every free.
class LargeSdlAllocationsFail {
 public:
  explicit LargeSdlAllocationsFail(std::size_t bytes) {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    limit_ = bytes;
    SDL_SetMemoryFunctions(&failingMalloc, &failingCalloc, &failingRealloc, free_);
  }
  ~LargeSdlAllocationsFail() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  LargeSdlAllocationsFail(const LargeSdlAllocationsFail&) = delete;
  LargeSdlAllocationsFail& operator=(const LargeSdlAllocationsFail&) = delete;

 private:
  static void* SDLCALL failingMalloc(size_t size) {
    return size >= limit_ ? nullptr : malloc_(size);
  }
  static void* SDLCALL failingCalloc(size_t count, size_t size) {
    return count * size >= limit_ ? nullptr : calloc_(count, size);
  }
  static void* SDLCALL failingRealloc(void* memory, size_t size) {
    return size >= limit_ ? nullptr : realloc_(memory, size);
  }
  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
  static inline std::size_t limit_ = 0;
};

// Counts SDL's own allocations of at least `bytes` while this lives (each a whole picture's
// memory, say); SDL's allocator serves them all.
class LargeSdlAllocationsCounted {
 public:
  explicit LargeSdlAllocationsCounted(std::size_t bytes) {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    limit_ = bytes;
    count_ = 0;
    SDL_SetMemoryFunctions(&countedMalloc, &countedCalloc, &countedRealloc, free_);
  }
  ~LargeSdlAllocationsCounted() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  LargeSdlAllocationsCounted(const LargeSdlAllocationsCounted&) = delete;
  LargeSdlAllocationsCounted& operator=(const LargeSdlAllocationsCounted&) = delete;
  int count() const { return count_; }

 private:
  static void note(std::size_t size) {
    if (size >= limit_) ++count_;
  }
  static void* SDLCALL countedMalloc(size_t size) {
    note(size);
    return malloc_(size);
  }
  static void* SDLCALL countedCalloc(size_t count, size_t size) {
    note(count * size);
    return calloc_(count, size);
  }
  static void* SDLCALL countedRealloc(void* memory, size_t size) {
    note(size);
    return realloc_(memory, size);
  }
  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
  static inline std::size_t limit_ = 0;
  static inline int count_ = 0;
};

}  // namespace zq::test
