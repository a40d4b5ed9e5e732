/*
 * Lists the plug-ins with their registration functions in one table, whose order attachPlugins
 * follows.
 */
#include "plugin_registrant.h"

#include "audio_recorder/audio_recorder_plugin.h"
#include "file_selector/file_selector_plugin.h"
#include "geolocation/geolocation_plugin.h"
#include "local_auth/local_auth_plugin.h"
#include "pdf_render/pdf_render_plugin.h"
#include "secure_storage/secure_storage_plugin.h"
#include "share/share_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "webrtc/webrtc_plugin.h"

const std::array<PluginEntry, 9>& pluginEntries() {
    // The size is part of the type, here and in the header. With fewer entries than the size, the
    // rest would hold null pointers, which attachPlugins would call.
    static const std::array<PluginEntry, 9> entries{{
        {"file_selector", &registerFileSelectorPlugin},
        {"secure_storage", &registerSecureStoragePlugin},
        {"webrtc", &registerWebRtcPlugin},
        {"geolocation", &registerGeolocationPlugin},
        {"local_auth", &registerLocalAuthPlugin},
        {"pdf_render", &registerPdfRenderPlugin},
        {"audio_recorder", &registerAudioRecorderPlugin},
        {"share", &registerSharePlugin},
        {"url_launcher", &registerUrlLauncherPlugin},
    }};
    return entries;
}
