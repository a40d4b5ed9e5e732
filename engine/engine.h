#pragma once

#include <QString>

#include <functional>
#include <string_view>

class BinaryMessenger;

// What the application and the plug-ins see of the running engine. The host owns the
// concrete engine; the application reaches it only through this interface, so that
// every call crosses the app.so boundary as a virtual call.
class Engine {
public:
    virtual ~Engine() = default;

    virtual BinaryMessenger& messenger() = 0;

    // A service that a plug-in published under `interfaceName`, or nullptr.
    virtual void* findService(std::string_view interfaceName) const = 0;

    template <class T>
    T* plugin() const {
        return static_cast<T*>(findService(T::kInterface));
    }

    // Runs `callback` once, right after the next frame the application draws.
    virtual void onNextFrame(std::function<void()> callback) = 0;
    // Asks for a frame even when nothing changed.
    virtual void scheduleFrame() = 0;
    virtual void reloadSystemFonts() = 0;
};
