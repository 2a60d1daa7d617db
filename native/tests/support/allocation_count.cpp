// The program's global allocation functions, counting for allocations::Count.
// They live alone in this file, so that no caller's `new` is inlined against
// this `free` (which the compiler would report as a mismatched pair).
#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocated = 0;
}  // namespace

namespace kestrelon::allocations {

Count::Count() {
  allocated = 0;
  counting = true;
}
Count::~Count() {
  if (open_) counting = false;
}
std::size_t Count::stop() {
  counting = false;
  open_ = false;
  return allocated;
}

}  // namespace kestrelon::allocations

void* operator new(std::size_t size) {
  if (counting) allocated += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) allocated += size;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
