#include "url_policy.h"

#include <QStringList>
#include <QUrlQuery>

namespace {

// One plain address: something before and after a single "@", no list, no spaces, and none of
// the characters a mail program might split a decoded link on again.
bool isOneAddress(const QString& address) {
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || address.indexOf(u'@', at + 1) != -1) {
        return false;
    }
    for (const QChar c : address) {
        if (c == u',' || c == u';' || c == u'?' || c == u'&' || c.isSpace() ||
            c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// A mail program may take other header fields of a mailto link as orders ("attach" sends a
// file of the user's), so only these are let through.
bool hasOnlyPlainMailFields(const QUrl& url) {
    static const QStringList allowed = {QStringLiteral("subject"), QStringLiteral("body"),
                                        QStringLiteral("cc"), QStringLiteral("bcc")};
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!allowed.contains(key, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isLaunchableUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https") {
        // "https://bank.example@evil.example" goes to evil.example: user info in a link only
        // serves to make it look like another site.
        return !url.host().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
    }
    if (scheme == u"mailto") {
        return isOneAddress(url.path(QUrl::FullyDecoded)) && hasOnlyPlainMailFields(url);
    }
    return scheme == u"tel" || scheme == u"whatsapp";
}
