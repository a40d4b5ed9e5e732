#pragma once

#include "domain/entities/channel.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ChannelProvider;
class Clock;
class QToolButton;
class QVBoxLayout;

// What the buttons and switches of a channel's detail do; the card's screen chooses them. An
// empty one is "none": without `iniciarSesion` the server offers no browser login for the
// channel, and only Instagram has `comprobarOtraVez`.
struct AccionesDelCanal {
    std::function<void()> conectar;
    std::function<void()> desconectar;
    // Pause (false) or resume (true) the assistant on the channel.
    std::function<void(bool encendido)> encender;
    std::function<void()> comprobarOtraVez;
    // The browser login at Meta or TikTok.
    std::function<void()> iniciarSesion;
};

// The middle of a channel card, picked by the channel: "whatsapp", "facebook", "instagram",
// "telegram", "tiktok" and "web" get their views, a channel `comingSoon` and any other id the
// in-preparation one. It reads the rest (the list's facts, the busy flag, whether Facebook is
// connected) from `canales`, the server address from AppConfig and now from `reloj`, and builds
// itself again from the holder on every change of it, so the screen makes it once per card
// and keeps it. While the holder is busy its switches and buttons are disabled.
class DetalleDelCanal : public QWidget {
    Q_OBJECT
public:
    DetalleDelCanal(const Channel& canal, ChannelProvider& canales, AccionesDelCanal acciones,
                    const Clock& reloj, QWidget* parent = nullptr);

    // The view on show (one of the classes below).
    QWidget* vista() const { return vista_; }

private:
    void construir();

    Channel canal_;
    QPointer<ChannelProvider> canales_;
    AccionesDelCanal acciones_;
    const Clock& reloj_;
    QVBoxLayout* lugar_;
    QWidget* vista_ = nullptr;
};

// The view of one channel as the holder has it now, for a host that builds it anew itself. A
// rebuild on the holder's change drops the view before the shop bubble's write ends, and with it
// that write's message: DetalleDelCanal keeps it.
QWidget* detalleDelCanal(const Channel& canal, ChannelProvider& canales,
                         const AccionesDelCanal& acciones, const QDateTime& ahora,
                         QWidget* parent = nullptr);

// The channel cannot be connected yet.
class EnPreparacion : public QWidget {
    Q_OBJECT
public:
    explicit EnPreparacion(QWidget* parent = nullptr);
};

// Where Meta hands the WhatsApp messages: `webhookUrl`, or the panel's own server address
// followed by "/webhook/whatsapp" when the server has no public one.
QString direccionDelWebhook(const std::optional<QString>& webhookUrl, const QString& base);

// The three lines a business pastes into its web site to show the assistant's chat.
QString fragmentoDelWidget(const QString& base, const QString& slug);

// Inside a connected WhatsApp: the number is also kept in the owner's WhatsApp Business app.
class AvisoCoexistencia : public QWidget {
    Q_OBJECT
public:
    explicit AvisoCoexistencia(QWidget* parent = nullptr);
};

// Inside a connected WhatsApp: Meta delivers the replies only with a payment method.
class AvisoMetodoDePago : public QWidget {
    Q_OBJECT
public:
    explicit AvisoMetodoDePago(QWidget* parent = nullptr);
};

// Inside a connected WhatsApp whose permission runs out or could not be renewed, with the
// button "Conectar WhatsApp otra vez" ("whatsapp-renovar-boton") when `iniciarSesion` is
// given; that button stays enabled while the holder is busy.
class AvisoDeRenovacion : public QWidget {
    Q_OBJECT
public:
    AvisoDeRenovacion(const Channel& canal, const std::function<void()>& iniciarSesion,
                      QWidget* parent = nullptr);

    // "pronto" without an expiry, else "el 5/3/2026" for the local date of the expiry.
    static QString cuando(const Channel& canal);
};

// The WhatsApp channel: the server's webhook warnings, then how to connect it or, once
// connected, its number, notices, switch and buttons. `base` is the server address.
class DetalleWhatsApp : public QWidget {
    Q_OBJECT
public:
    DetalleWhatsApp(const Channel& canal, const ChannelsInfo& info, const QString& base,
                    bool ocupado, const AccionesDelCanal& acciones, const QDateTime& ahora,
                    QWidget* parent = nullptr);
};

class DetalleFacebook : public QWidget {
    Q_OBJECT
public:
    DetalleFacebook(const Channel& canal, bool ocupado, const AccionesDelCanal& acciones,
                    QWidget* parent = nullptr);
};

// With Facebook connected, connecting Instagram reuses its page: one click.
class DetalleInstagram : public QWidget {
    Q_OBJECT
public:
    DetalleInstagram(const Channel& canal, bool facebookConectado, bool ocupado,
                     const AccionesDelCanal& acciones, QWidget* parent = nullptr);
};

// `telegramHeredado`: a bot set up on the server already answers, which the business does not
// govern from here.
class DetalleTelegram : public QWidget {
    Q_OBJECT
public:
    DetalleTelegram(const Channel& canal, bool telegramHeredado, bool ocupado,
                    const AccionesDelCanal& acciones, QWidget* parent = nullptr);
};

// Connected through the TikTok browser login (`iniciarSesion`).
class DetalleTikTok : public QWidget {
    Q_OBJECT
public:
    DetalleTikTok(const Channel& canal, bool ocupado, const AccionesDelCanal& acciones,
                  QWidget* parent = nullptr);
};

// The web chat: the snippet for the business's site, the switch ("web-encendido") and the
// shop-page bubble when the list tells about it; without a slug only an error line.
class DetalleWeb : public QWidget {
    Q_OBJECT
public:
    DetalleWeb(const std::optional<QString>& tenantSlug, const Channel& canal,
               ChannelProvider& canales, const std::function<void(bool)>& encender,
               const QString& base, QWidget* parent = nullptr);
};

// The switch ("chat-en-la-tienda") that shows the assistant's bubble on the public shop page,
// and the one notice that applies. It writes through the holder itself and reports the
// outcome in the message bar while it, or the DetalleDelCanal that holds it, is still there.
class ChatEnLaTienda : public QWidget {
    Q_OBJECT
public:
    ChatEnLaTienda(const ChatDeLaTienda& chat, ChannelProvider& canales, QWidget* parent = nullptr);
};
