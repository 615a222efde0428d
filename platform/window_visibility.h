#pragma once

namespace zq {

// What a desktop reports about a window's place on screen.
enum class WindowChange { Minimised, Restored, Maximised, Hidden, Shown, Exposed, FocusLost };

// Whether the window is out of sight: minimised or hidden, until the desktop shows it again.
// Desktops differ in what they report on the way back (restored, shown, or only exposed), so
// any sign of being on screen again counts. Losing the focus is not going away.
class WindowVisibility {
 public:
  void apply(WindowChange change) {
    switch (change) {
      case WindowChange::Minimised:
        minimised_ = true;
        break;
      case WindowChange::Hidden:
        hidden_ = true;
        break;
      case WindowChange::Restored:
      case WindowChange::Maximised:
        minimised_ = false;
        break;
      case WindowChange::Shown:
      case WindowChange::Exposed:
        minimised_ = false;
        hidden_ = false;
        break;
      case WindowChange::FocusLost:
        break;
    }
  }
  bool away() const { return minimised_ || hidden_; }

 private:
  bool minimised_ = false;
  bool hidden_ = false;
};

}  // namespace zq
