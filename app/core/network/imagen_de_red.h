#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

class QNetworkAccessManager;

// Pictures whose addresses the server sends (photos, thumbnails), fetched without the client:
// no token, no cookies, no offline copy.

// Same scheme, host and port, a port left out counting as the scheme's own.
bool mismoOrigen(const QUrl& a, const QUrl& b);

// `direccion` (a path on the server or a whole address) resolved against `base` with
// QUrl::resolved, only while it keeps the base's scheme, host and port; none for a blank text.
std::optional<QUrl> enElOrigenDe(const QUrl& base, const QString& direccion);

// A plain GET of `url` through `red`, read up to `limite` bytes within the network time-outs,
// following redirects by `redirecciones`. A null image for any failure: no answer, a status
// other than 2xx, a body past the limit or one that is no picture.
QCoro::Task<QImage> traerImagen(
    QNetworkAccessManager& red, QUrl url, qint64 limite,
    QNetworkRequest::RedirectPolicy redirecciones = QNetworkRequest::SameOriginRedirectPolicy);
