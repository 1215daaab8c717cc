// The open windows of the program, one per class, and their order front to
// back: the window layer's own bookkeeping (the program asks through
// GetImplicitWindow and OpenWindows, framework/Window.h).
#pragma once

#include <QString>

#include <memory>

class Window;

// The window becomes the open window of its class, in front.
void RegisterOpenWindow(const std::shared_ptr<Window>& window);
// The window is no longer the open window of its class, nor in the order.
void UnregisterOpenWindow(const Window& window);
void MoveToFront(const std::shared_ptr<Window>& window);
