#pragma once
// What core may ask of the application window. The window layer implements it
// and hands it to the AppHandle; tests and window-less runs have none.

namespace quorvanta::app {

// The label of the application window.
inline constexpr char kMainWindowLabel[] = "main";

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Makes the window labelled "main" visible and gives it the input focus,
  // without un-minimising, resizing or moving it. Does nothing when it is gone.
  virtual void present_main_window() = 0;
  // Minimises the window labelled "main"; does nothing when it is gone.
  virtual void minimize_main_window() = 0;
};

}  // namespace quorvanta::app
