#pragma once

#include <QUrl>

// Whether a link may be handed to the desktop at all: http and https with a host and no user
// info, tel, whatsapp, and mailto with one address and no header fields other than subject,
// body, cc and bcc. Everything else (file, javascript, data, smb, custom schemes) is refused.
bool isLaunchableUrl(const QUrl& url);
