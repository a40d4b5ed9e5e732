#include "presentation/providers/cita_provider.h"

#include "core/avisos/avisos_en_escritorio.h"
#include "core/errors/api_exception.h"
#include "core/utils/registro.h"
#include "data/datasources/cita_remote_datasource.h"

#include <QPointer>
#include <QStringList>

#include <utility>

CitaProvider::CitaProvider(CitaRemoteDataSource& source, AgendaRemoteDataSource& agenda,
                           Clock& reloj, Aviso aviso, QObject* parent)
    : MedicalNotifier(parent),
      source_(source),
      agenda_(agenda),
      reloj_(reloj),
      aviso_(aviso ? std::move(aviso) : Aviso(&AvisosDeEstados::mostrarCita)) {
    Q_UNUSED(agenda_);
}

int CitaProvider::numeroDeAviso(const QString& id) {
    qint64 h = 0;
    for (const QChar c : id) {
        h = (h * 31 + c.unicode()) & 1073741823;
    }
    return 2100000 + int(h % 800000);
}

QString CitaProvider::cuantoEspera(qint64 minutos) {
    const qint64 horas = minutos / 60;
    if (horas >= 24) {
        const qint64 dias = minutos / 1440;
        return QStringLiteral("más de %1 día%2").arg(dias).arg(dias == 1 ? "" : "s");
    }
    return QStringLiteral("%1 hora%2").arg(horas).arg(horas == 1 ? "" : "s");
}

void CitaProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

QCoro::Task<void> CitaProvider::load(bool showSpinner) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    const QString filtro = filtro_;
    std::optional<QString> fallo;
    try {
        std::vector<SolicitudCita> lista = co_await source_.listar(filtro);
        if (!turno->vigente()) {
            co_return;
        }
        qint64 cuantas = qint64(lista.size());
        if (filtro != u"nueva") {
            const SolicitudesPendientes resumen = co_await source_.pendientes();
            if (!turno->vigente()) {
                co_return;
            }
            cuantas = resumen.total;
        }
        solicitudes_ = std::move(lista);
        pendientes_ = cuantas;
        // A success keeps the error text of an earlier write.
        marcarListo();
        notifyListeners();
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "Las solicitudes no se leyeron:" << e.what();
        fallo = QStringLiteral("No se pudieron cargar las solicitudes.");
    }
    if (fallo && turno->vigente()) {
        terminarCarga(*turno, fallo);
    }
}

void CitaProvider::refrescarEnSilencio() {
    const LoadState estado = loadState();
    if (disposed() || guardando_ || (estado != LoadState::ready && estado != LoadState::error)) {
        return;
    }
    load(false);
}

void CitaProvider::cambiarFiltro(const QString& filtro) {
    if (filtro == filtro_) {
        return;
    }
    filtro_ = filtro;
    solicitudes_.clear();
    notifyListeners();
    load(true);
}

QCoro::Task<std::optional<QString>> CitaProvider::guardandoCon(
    std::function<QCoro::Task<void>()> accion) {
    const QPointer<CitaProvider> vivo(this);
    ponerGuardando(true);
    std::optional<QString> fallo;
    try {
        co_await accion();
        if (vivo) {
            co_await load(false);
        }
    } catch (const ApiException& e) {
        fallo = e.message();
        if (vivo) {
            ponerError(fallo);
        }
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "Un cambio de una solicitud falló:" << e.what();
        fallo = QStringLiteral("No se pudo guardar el cambio.");
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return fallo;
}

QCoro::Task<std::optional<QString>> CitaProvider::marcar(QString id, QString estado) {
    std::function<QCoro::Task<void>()> accion = [this, id, estado] {
        return source_.cambiarEstado(id, estado);
    };
    std::optional<QString> fallo = co_await guardandoCon(std::move(accion));
    co_return fallo;
}

QCoro::Task<std::optional<QString>> CitaProvider::proponer(QString id, QDateTime inicio,
                                                           QDateTime fin, QString profesionalId) {
    std::function<QCoro::Task<void>()> accion = [this, id, inicio, fin, profesionalId] {
        return source_.proponer(id, inicio, fin, profesionalId);
    };
    std::optional<QString> fallo = co_await guardandoCon(std::move(accion));
    co_return fallo;
}

QCoro::Task<std::optional<QString>> CitaProvider::confirmar(QString id, QString mensaje) {
    std::function<QCoro::Task<void>()> accion = [this, id, mensaje] {
        return source_.confirmar(id, mensaje);
    };
    std::optional<QString> fallo = co_await guardandoCon(std::move(accion));
    co_return fallo;
}

QCoro::Task<CitaProvider::Horas> CitaProvider::huecos(QString id, QDate desde, QDate hasta) {
    try {
        HorasLibres horas = co_await source_.huecos(id, desde, hasta);
        co_return Horas{.horas = std::move(horas)};
    } catch (const ApiException& e) {
        co_return Horas{.error = e.message()};
    } catch (const std::exception& e) {
        co_return Horas{.error = QStringLiteral("No se pudieron cargar las horas (") +
                                 QString::fromUtf8(e.what()) + QStringLiteral(").")};
    }
}

QCoro::Task<CitaProvider::Agendada> CitaProvider::agendar(QString id, QDateTime inicio,
                                                          QString mensaje, QString profesionalId) {
    const QPointer<CitaProvider> vivo(this);
    ponerGuardando(true);
    Agendada resultado;
    try {
        const CitaAgendada hecha = co_await source_.agendar(id, inicio, mensaje, profesionalId);
        if (vivo) {
            co_await load(false);
        }
        resultado.hecha = hecha;
    } catch (const ApiException& e) {
        resultado.error = e.message();
        resultado.ocupada =
            e.statusCode() == 409 && e.errors().value(u"hora") == QStringLiteral("ocupada");
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "Una cita no se agendó:" << e.what();
        resultado.error = QStringLiteral("No se pudo agendar la cita.");
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return resultado;
}

void CitaProvider::cambiarSesion(std::optional<QString> clave) {
    if (clave == sesion_) {
        return;
    }
    sesion_ = std::move(clave);
    conocidas_.clear();
    ultimoRecordatorio_.reset();
    vigilancia_.cancel();
    if (pendientes_ != 0) {
        pendientes_ = 0;
        notifyListeners();
    }
    if (sesion_) {
        vigilar(true);
        vigilancia_ = reloj_.periodic(kCadaVigilancia, this, [this] { vigilar(false); });
    }
}

QCoro::Task<void> CitaProvider::vigilar(bool primera) {
    if (!sesion_) {
        co_return;
    }
    const QPointer<CitaProvider> vivo(this);
    SolicitudesPendientes resumen;
    try {
        resumen = co_await source_.pendientes();
    } catch (const std::exception& e) {
        qCInfo(lcSession) << "La vigilancia de solicitudes no leyó el resumen:" << e.what();
        co_return;
    }
    if (!vivo || !sesion_) {
        co_return;
    }
    bool cambio = resumen.total != pendientes_;
    if (!cambio && filtro_ == u"nueva") {
        QSet<QString> cargadas;
        for (const SolicitudCita& s : solicitudes_) {
            cargadas.insert(s.id);
        }
        for (const SolicitudCita& s : resumen.primeras) {
            cambio = cambio || !cargadas.contains(s.id);
        }
    }
    if (resumen.total != pendientes_) {
        pendientes_ = resumen.total;
        notifyListeners();
    }
    if (cambio && !primera) {
        refrescarEnSilencio();
    }
    QSet<QString> actuales;
    for (const SolicitudCita& s : resumen.primeras) {
        actuales.insert(s.id);
    }
    conocidas_.intersect(actuales);

    const std::function<bool()> sigue = [vivo] {
        return vivo && vivo->vigilando();
    };
    for (const SolicitudCita& s : resumen.primeras) {
        if (!vivo || !vigilando()) {
            co_return;
        }
        const bool vista = conocidas_.contains(s.id);
        conocidas_.insert(s.id);
        if (vista || primera) {
            continue;
        }
        const QString titulo =
            s.paciente.value_or(s.nombreEnElCanal.value_or(QStringLiteral("Alguien"))) +
            QStringLiteral(" pide cita");
        QStringList partes;
        if (s.especialidad) {
            partes << *s.especialidad;
        }
        if (s.preferencia) {
            partes << QStringLiteral("prefiere ") + *s.preferencia;
        }
        const QString cuerpo = partes.join(QStringLiteral(" · "));
        const int numero = numeroDeAviso(s.id);
        co_await aviso_(cuerpo, numero, titulo, sigue);
    }
    if (!vivo) {
        co_return;
    }
    co_await recordarLasViejas(resumen);
    // Scheduled reminders of coming appointments belong to the phone; nothing here.
}

QCoro::Task<void> CitaProvider::recordarLasViejas(SolicitudesPendientes resumen) {
    if (!vigilando() || resumen.total == 0 || resumen.masAntiguaMinutos < 60) {
        co_return;
    }
    const QDateTime ahora = reloj_.ahora();
    if (ultimoRecordatorio_ && ultimoRecordatorio_->secsTo(ahora) < 3600) {
        co_return;
    }
    ultimoRecordatorio_ = ahora;
    const QString titulo =
        resumen.total == 1 ? QStringLiteral("Una petición de cita sin atender")
                           : QStringLiteral("%1 peticiones de cita sin atender").arg(resumen.total);
    const QString cuerpo = QStringLiteral("La más antigua lleva ") +
                           cuantoEspera(resumen.masAntiguaMinutos) +
                           QStringLiteral(" esperando una respuesta.");
    const QPointer<CitaProvider> vivo(this);
    const std::function<bool()> sigue = [vivo] {
        return vivo && vivo->vigilando();
    };
    const int numero = kAvisoDeLasViejas;
    co_await aviso_(cuerpo, numero, titulo, sigue);
}

void CitaProvider::empezarAMirar() {
    if (disposed()) {
        return;
    }
    ++mirando_;
    if (!refresco_) {
        refresco_ = reloj_.periodic(kCadaRefresco, this, [this] { refrescarEnSilencio(); });
    }
}

void CitaProvider::dejarDeMirar() {
    if (mirando_ == 0) {
        return;
    }
    if (--mirando_ == 0) {
        refresco_.cancel();
    }
}

void CitaProvider::dispose() {
    sesion_.reset();
    vigilancia_.cancel();
    refresco_.cancel();
    MedicalNotifier::dispose();
}
