/*
 * Passes the share plug-in's registrar to the common unavailable answer.
 */
#include "share_plugin.h"

#include "common/unavailable_channel.h"

void registerSharePlugin(PluginRegistrar& registrar) {
    answerAsUnavailable(registrar);
}
