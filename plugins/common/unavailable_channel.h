#pragma once

class PluginRegistrar;

// For a plug-in this system cannot serve: its channel, named after the plug-in, answers
// every call with the error "no_disponible".
void answerAsUnavailable(PluginRegistrar& registrar);
