/*
 * Asks the settings portal for the colour scheme and keeps listening for changes to it. The
 * constructor subscribes to the change signal and apply() sends one asynchronous read; both
 * answers go through unwrapScheme and darkFromColorScheme into setDark. That one stores the value,
 * writes the X11 window property and emits changed(), but only when the value is known and new.
 */
#include "title_bar_theme.h"

#include <QtGui/qguiapplication_platform.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one variant more than its SettingChanged signal.
std::optional<uint> unwrapScheme(QVariant value) {
    // Each turn takes off one wrapper, whether a ready QDBusVariant or a still packed
    // QDBusArgument. A number inside two variants needs two turns and leaves the loop on the
    // third; the bound keeps deeper nesting from going on.
    for (int depth = 0; depth < 3; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = qvariant_cast<QDBusArgument>(value);
            if (argument.currentType() != QDBusArgument::VariantType) {
                return std::nullopt;
            }
            QDBusVariant inner;
            argument >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    bool ok = false;
    // The flag tells a real 0 from a value that is no number: the first is returned as 0, the
    // second as nullopt.
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb hands over the reply allocated with malloc. After a failed request it is null, which
    // free accepts.
    free(reply);
    return atom;
}

}  // namespace

TitleBarTheme::TitleBarTheme(QWidget* window) : QObject(window), window_(window) {
    QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kSettings,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<bool> TitleBarTheme::darkFromColorScheme(uint colorScheme) {
    switch (colorScheme) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            return std::nullopt;
    }
}

void TitleBarTheme::apply() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // The reply arrives through the event loop, so the UI thread does not wait; the call gives up
    // after 2000 ms. As a child of this object, the watcher also goes if the object is destroyed
    // first.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) {
            return;  // No portal or no such setting: the default stays.
        }
        if (const auto scheme = unwrapScheme(reply.value())) {
            setDark(darkFromColorScheme(*scheme));
        }
    });
}

void TitleBarTheme::onSettingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
    if (group != kAppearance || key != kColorScheme) {
        return;
    }
    if (const auto scheme = unwrapScheme(value.variant())) {
        setDark(darkFromColorScheme(*scheme));
    }
}

void TitleBarTheme::setDark(std::optional<bool> dark) {
    // No preference leaves the last choice standing: after 1 and then 0, dark_ is still true and
    // nothing is emitted.
    if (!dark || dark == dark_) {
        return;
    }
    dark_ = dark;
    writeWindowHint();
    Q_EMIT changed();
}

void TitleBarTheme::writeWindowHint() {
    // X11 window managers that draw themed decorations read this hint; elsewhere the
    // compositor decides and there is nothing to write.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window_ || !dark_) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const QByteArray value = *dark_ ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // With format 8 the length counts bytes, 4 for "dark" and 5 for "light". Replace mode drops
    // the earlier value.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window_->winId()), variant, utf8, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
    // xcb buffers requests, so without the flush the change could wait there unsent.
    xcb_flush(connection);
}
