// The open windows and their order (see WindowRegistry.h), and what the
// runtime and the modal routine learn from them.
#include "framework/WindowRegistry.h"

#include "framework/Application.h"
#include "framework/Modal.h"
#include "framework/Runtime.h"
#include "framework/Window.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Registry {
    std::map<QString, std::shared_ptr<Window>> open;  // by full class name
    std::vector<std::weak_ptr<Window>> order;         // front to back
};

// Never destroyed: when the display goes away Qt ends the process with
// exit(), and static destructors must not then delete widgets of a platform
// that is gone. Runtime::Shutdown releases the windows on a normal exit.
Registry& OpenWindowRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

void ForgetOrder(const Window* window) {
    auto& order = OpenWindowRegistry().order;
    order.erase(std::remove_if(order.begin(), order.end(),
                               [window](const std::weak_ptr<Window>& w) {
                                   auto locked = w.lock();
                                   return !locked || locked.get() == window;
                               }),
                order.end());
}

std::vector<ModalOwnerCandidate> ModalOwnerCandidates() {
    std::vector<ModalOwnerCandidate> candidates;
    for (const auto& window : OpenWindows()) candidates.push_back({window->NativeWindow(), window});
    return candidates;
}

// The runtime and the modal routine stand below the windows and never call
// into them: what a quit and the end of a modal ask of the windows is told
// to them here, as the program is loaded, before any of it runs.
const bool kHooksSet = [] {
    SetQuitHooks({QuitCommand, [] {
                      ReleaseAllWindows();
                      RegisterAppObject(nullptr);
                  }});
    SetModalHooks({ModalOwnerCandidates, ActivateFrontWindow});
    return true;
}();

}  // namespace

void RegisterOpenWindow(const std::shared_ptr<Window>& window) {
    OpenWindowRegistry().open[window->FullName()] = window;
    MoveToFront(window);
}

void UnregisterOpenWindow(const Window& window) {
    auto& open = OpenWindowRegistry().open;
    const auto it = open.find(window.FullName());
    if (it != open.end() && it->second.get() == &window) open.erase(it);
    ForgetOrder(&window);
}

void MoveToFront(const std::shared_ptr<Window>& window) {
    ForgetOrder(window.get());
    auto& order = OpenWindowRegistry().order;
    order.insert(order.begin(), window);
}

std::shared_ptr<Window> GetImplicitWindow(const QString& fullName) {
    const auto& open = OpenWindowRegistry().open;
    const auto it = open.find(fullName);
    return it == open.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> OpenWindows() {
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& weak : OpenWindowRegistry().order)
        if (auto window = weak.lock(); window && window->IsOpen()) windows.push_back(window);
    return windows;
}

void ReleaseAllWindows() {
    OpenWindowRegistry().open.clear();
    OpenWindowRegistry().order.clear();
}
