#pragma once
// Counts the bytes one thread allocates with `new`, for tests that tell work
// by the memory it takes. Linking the `allocation_count` library replaces the
// program's global `operator new` and `operator delete` with a matched pair
// over malloc and free that counts while a count is open.
#include <cstddef>

namespace kestrelon::allocations {

class Count {
 public:
  // Starts counting this thread's allocations.
  Count();
  ~Count();
  Count(const Count&) = delete;
  Count& operator=(const Count&) = delete;
  // Ends the count and answers the bytes allocated since it began.
  std::size_t stop();

 private:
  bool open_ = true;
};

}  // namespace kestrelon::allocations
