/*
 * Installs a handler on the channel named by the registrar that ignores the message and replies
 * with an encoded error, if a reply was requested.
 */
#include "unavailable_channel.h"

#include "binary_messenger.h"
#include "plugin_registrar.h"
#include "standard_codec.h"

void answerAsUnavailable(PluginRegistrar& registrar) {
    registrar.messenger().setMessageHandler(
        registrar.name(), [](const QByteArray& /*message*/, const BinaryReply& reply) {
            if (reply) {
                reply(encodeErrorEnvelope("no_disponible", "No está disponible en este sistema."));
            }
        });
}
