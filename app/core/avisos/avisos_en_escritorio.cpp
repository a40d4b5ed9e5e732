#include "core/avisos/avisos_en_escritorio.h"

#include "core/avisos/notificaciones_de_escritorio.h"
#include "core/network/api_client.h"
#include "core/utils/registro.h"

#include <QPointer>

namespace {

// A notice's text: its text form when present, else `def`.
QString textoDelAviso(const Json& aviso, std::string_view clave, const QString& def) {
    return comoTextoOpcional(aviso, clave).value_or(def);
}

}  // namespace

AvisosEnEscritorio::AvisosEnEscritorio(ApiClient& client, Clock& reloj, bool activo,
                                       NotificacionesDeEscritorio* servicio, QObject* parent)
    : QObject(parent),
      client_(client),
      reloj_(reloj),
      servicio_(servicio ? *servicio : NotificacionesDeEscritorio::delProceso()) {
    if (activo) {
        arrancar();
    }
}

AvisosEnEscritorio::~AvisosEnEscritorio() {
    cerrar();
}

void AvisosEnEscritorio::cerrar() {
    cerrado_ = true;
    timer_.cancel();
}

void AvisosEnEscritorio::arrancar() {
    // Asked for once so the answer is in the offline copy; nobody waits for it here.
    cargarPreferencias(client_);
    servicio_.iniciar();
    preguntar();
    timer_ = reloj_.periodic(kPeriodo, this, [this] { preguntar(); });
}

QCoro::Task<void> AvisosEnEscritorio::preguntar() {
    if (cerrado_ || ocupado_) {
        co_return;
    }
    ocupado_ = true;
    const QPointer<AvisosEnEscritorio> vivo(this);
    try {
        co_await unaPregunta();
    } catch (const ApiException& e) {
        qCDebug(lcNetwork) << "Sin avisos nuevos:" << e.message();
    } catch (const std::exception& e) {
        qCDebug(lcNetwork) << "Sin avisos nuevos:" << e.what();
    }
    if (!vivo) {
        co_return;
    }
    ocupado_ = false;
    Q_EMIT preguntado();
}

QCoro::Task<void> AvisosEnEscritorio::unaPregunta() {
    const QPointer<AvisosEnEscritorio> vivo(this);
    OpcionesDeGet opciones;
    // Notices are news or nothing: an old copy is never shown again.
    opciones.guardar = false;
    if (ultimo_) {
        opciones.queryParameters = Json{{"desde", QString::number(*ultimo_).toStdString()}};
    }
    const QString ruta = QStringLiteral("/api/admin/push/recientes");
    const Json respuesta = co_await client_.get(ruta, opciones);
    if (!vivo) {
        co_return;
    }
    const Json& data = miembro(respuesta, "data");
    const Json& marca = miembro(data, "ultimo");
    if (!data.is_object() || !marca.is_number()) {
        co_return;
    }
    const qint64 nuevo =
        marca.is_number_integer() ? marca.get<qint64>() : qint64(marca.get<double>());
    const Json avisos = lista(data, "avisos");
    if (ultimo_ && nuevo >= *ultimo_ && !cerrado_) {
        NotificacionesDeEscritorio* servicio = &servicio_;
        const bool listo = co_await servicio->iniciada();
        if (!vivo) {
            co_return;
        }
        for (const Json& aviso : avisos) {
            if (!aviso.is_object() || cerrado_) {
                continue;
            }
            const QString titulo = textoDelAviso(aviso, "titulo", QStringLiteral("Velarix"));
            const QString cuerpo = textoDelAviso(aviso, "cuerpo", QString());
            const QString etiqueta = textoDelAviso(aviso, "etiqueta", QStringLiteral("velarix"));
            if (listo) {
                co_await servicio->mostrar(titulo, cuerpo, etiqueta);
                if (!vivo) {
                    co_return;
                }
            }
        }
    }
    ultimo_ = nuevo;
}

QCoro::Task<std::optional<PreferenciasDeAvisos>> AvisosEnEscritorio::cargarPreferencias(
    ApiClient& client) {
    try {
        const QString ruta = QStringLiteral("/api/admin/push/preferencias");
        const Json respuesta = co_await client.get(ruta);
        const Json& data = miembro(respuesta, "data");
        if (!data.is_object()) {
            co_return std::nullopt;
        }
        co_return PreferenciasDeAvisos{booleano(data, "avisosSilenciados", false),
                                       booleano(data, "llamadasSilenciadas", false)};
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se leyeron las preferencias de avisos:" << e.message();
    } catch (const std::exception& e) {
        qCInfo(lcNetwork) << "No se leyeron las preferencias de avisos:" << e.what();
    }
    co_return std::nullopt;
}

AvisosDeEstados& AvisosDeEstados::instancia() {
    static auto* avisos = new AvisosDeEstados;
    return *avisos;
}

QCoro::Task<void> AvisosDeEstados::mostrarCita(QString, int, QString, std::function<bool()>) {
    co_return;
}

AvisosAlTelefono& AvisosAlTelefono::instancia() {
    static auto* avisos = new AvisosAlTelefono;
    return *avisos;
}

QCoro::Task<bool> AvisosWeb::yaSuscrito() {
    co_return false;
}
