#pragma once

#include "app/app.h"

namespace zq {

// Runs the game in a browser page: the canvas at the device's pixels, the counters in the
// browser's persistent storage, links through the page, and one loop pass per animation frame.
// Returns at once; the page keeps calling the frame callback for as long as it is open.
void startWebGame(AppOptions options);

}  // namespace zq
