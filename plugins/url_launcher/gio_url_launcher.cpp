/*
 * Opens links with the default program GIO finds for their scheme. Both methods apply
 * isLaunchableUrl before the lookup, so a refused link reaches no program.
 */
#include "gio_url_launcher.h"

#include "common/glib_ptr.h"
#include "url_policy.h"

#include <gio/gio.h>

namespace {

GObjectPtr<GAppInfo> handlerFor(const QUrl& url) {
    const QByteArray scheme = url.scheme().toUtf8();
    return GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(scheme.constData()));
}

}  // namespace

bool GioUrlLauncher::puedeAbrir(const QUrl& url) const {
    return isLaunchableUrl(url) && handlerFor(url) != nullptr;
}

bool GioUrlLauncher::abrir(const QUrl& url) {
    if (!isLaunchableUrl(url)) {
        return false;
    }
    const GObjectPtr<GAppInfo> handler = handlerFor(url);
    if (!handler) {
        return false;
    }
    const QByteArray uri = url.toEncoded();
    // A one-node list on the stack is enough for one link; it borrows the text of `uri`, which
    // must outlive the launch.
    GList uris{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GErrorSlot error;
    return g_app_info_launch_uris(handler.get(), &uris, nullptr, error.out()) != FALSE;
}
