#pragma once

namespace vantorel {

class ContentView;

// The application: one kind of window, each with its own ContentView and view model.
// No menus, commands or settings windows of its own.
class VantorelApp {
 public:
  VantorelApp();
  // Opens a new window of the group; it deletes itself when closed.
  ContentView* openWindow();
};

}  // namespace vantorel
