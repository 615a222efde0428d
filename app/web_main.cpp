// The game in a browser page (the WebAssembly build's entry).
#include <random>

#include "platform/sdl/web_host.h"

int main() {
  zq::AppOptions options;
  options.seed = std::random_device{}();
  zq::startWebGame(options);
  return 0;
}
