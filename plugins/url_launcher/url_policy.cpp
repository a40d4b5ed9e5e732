#include "url_policy.h"

#include <QStringList>

bool isLaunchableUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https") {
        return !url.host().isEmpty();
    }
    return scheme == u"tel" || scheme == u"mailto" || scheme == u"whatsapp";
}
