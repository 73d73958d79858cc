#include <varnoke/core/invariant.hpp>

#include <cstdio>
#include <cstdlib>

namespace varnoke {

void invariant_failed(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace varnoke
