#include "geolocation_plugin.h"

#include "common/unavailable_channel.h"

void registerGeolocationPlugin(PluginRegistrar& registrar) {
    answerAsUnavailable(registrar);
}
