#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>

class BinaryMessenger;

// Where plug-ins publish the services they offer to the application.
class ServiceRegistry {
public:
    void publish(std::string_view interfaceName, std::shared_ptr<void> service);
    void* find(std::string_view interfaceName) const;

private:
    std::map<std::string, std::shared_ptr<void>, std::less<>> services_;
};

// What one plug-in receives when it registers: its own name, the messenger for its
// channels and the place to publish its services.
class PluginRegistrar {
public:
    PluginRegistrar(QString name, BinaryMessenger& messenger, ServiceRegistry& services);

    const QString& name() const { return name_; }
    BinaryMessenger& messenger() const { return messenger_; }

    // `T` names its interface through a static `kInterface`.
    template <class T>
    void publish(std::shared_ptr<T> service) {
        services_.publish(T::kInterface, std::static_pointer_cast<void>(std::move(service)));
    }

private:
    QString name_;
    BinaryMessenger& messenger_;
    ServiceRegistry& services_;
};
