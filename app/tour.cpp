#include "app/tour.h"

#include <iostream>

namespace zq {

int writeTour(const std::string&, Size, const std::string&, const std::string&,
              const AppIdentity&) {
  std::cerr << "zorna-quiz: the tour is not built yet\n";
  return 1;
}

}  // namespace zq
