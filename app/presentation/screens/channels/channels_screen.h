#pragma once

#include "presentation/widgets/vistas_ajenas.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AbrirNavegador;
class AuthProvider;
class ChannelProvider;
class Clock;
class QVBoxLayout;
class UrlLauncher;
struct Channel;

// The "Canales" screen at "/channels": one card per channel in the server's order, and from the
// cards every channel action (pause and resume, the connection sheets, the browser sign-ins,
// checking again, disconnecting after a confirmation). A connected WhatsApp is followed by the
// cards "PerfilWhatsApp", "PlantillasWhatsApp" (only for a "medicina" business) and
// "PlantillaContacto", built by `vistas`. It shows the holder and starts its first load only
// while the holder is idle. Keys: "canales", "canales-lista", "canales-cargando",
// "canales-error", "canal-" + id (a card), "canal-" + id + "-estado".
class ChannelsScreen : public QWidget {
    Q_OBJECT
public:
    struct Servicios {
        AuthProvider& auth;
        ChannelProvider& canales;
        Clock& reloj;
        // None: no link opens, and the address is offered to be copied.
        UrlLauncher* lanzador = nullptr;
        VistasAjenas vistas = {};
    };

    explicit ChannelsScreen(Servicios servicios, QWidget* parent = nullptr);
    ~ChannelsScreen() override;

private:
    // Which browser sign-in a flow runs.
    enum class Inicio { whatsapp, meta, tiktok };
    // Which channel a disconnection removes.
    enum class Canal { whatsapp, facebook, instagram, telegram, tiktok };

    void pintar();
    QWidget* lista();
    QWidget* tarjeta(const Channel& canal, QWidget* parent);

    QCoro::Task<void> cambiarEstado(QString id, bool encendido);
    QCoro::Task<void> conectarWhatsApp();
    QCoro::Task<void> conectarFacebook();
    QCoro::Task<void> conectarTelegram();
    QCoro::Task<void> conectarInstagram(bool conOtroToken);
    QCoro::Task<void> iniciarSesion(Inicio inicio);
    QCoro::Task<void> abrirAMano(QString direccion);
    QCoro::Task<void> desconectar(Canal canal);
    void avisarInstagram();
    void avisar(const std::optional<QString>& error, const QString& siBien);

    Servicios servicios_;
    std::unique_ptr<AbrirNavegador> navegador_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    // What the body was built from; the cards follow the holder themselves in between.
    std::optional<std::vector<QString>> firma_;
};
