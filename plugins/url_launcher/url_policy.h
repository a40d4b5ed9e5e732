#pragma once

#include <QUrl>

// Whether a link may be handed to the desktop at all: http and https with a host, tel,
// mailto and whatsapp. Everything else (file, javascript, data, smb, custom schemes) is
// refused.
bool isLaunchableUrl(const QUrl& url);
