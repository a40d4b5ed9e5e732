#include "presentation/screens/citas/ficha_de_solicitud.h"

#include "core/theme/app_theme.h"
#include "domain/entities/agenda.h"
#include "domain/entities/solicitud_cita.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString nombreDe(const SolicitudCita& s) {
    if (s.paciente && !s.paciente->trimmed().isEmpty()) {
        return *s.paciente;
    }
    return s.nombreEnElCanal.value_or(QStringLiteral("Sin nombre"));
}

QLabel* etiqueta(const QString& texto, const char* rol, QWidget* parent) {
    QLabel* l = textoPlano(texto, parent);
    l->setProperty("rol", QString::fromLatin1(rol));
    return l;
}

// A row of gathered data: its label in a fixed column, then the value ("—" without one).
QWidget* dato(const QString& nombre, const std::optional<QString>& valor, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    QLabel* rot = rotulo(nombre, fila, "apagado");
    rot->setFixedWidth(96);
    linea->addWidget(rot, 0, Qt::AlignTop);
    const QString texto = valor && !valor->trimmed().isEmpty() ? *valor : QStringLiteral("—");
    QLabel* v = rotulo(texto, fila);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linea->addWidget(v, 1);
    return fila;
}

QFrame* caja(const QString& texto, const char* rol, const QString& clave, QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setObjectName(clave);
    c->setProperty("rol", QString::fromLatin1(rol));
    auto* dentro = new QVBoxLayout(c);
    dentro->setContentsMargins(12, 8, 12, 8);
    dentro->addWidget(rotulo(texto, c));
    return c;
}

QPushButton* boton(const QString& texto, const char* variante, const QString& clave,
                   QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

}  // namespace

QString haceCuanto(const QDateTime& llegada, const QDateTime& ahora) {
    const qint64 minutos = llegada.secsTo(ahora) / 60;
    if (minutos < 1) {
        return QStringLiteral("ahora mismo");
    }
    if (minutos < 60) {
        return QStringLiteral("hace %1 min").arg(minutos);
    }
    if (minutos / 60 < 24) {
        return QStringLiteral("hace %1 h").arg(minutos / 60);
    }
    const qint64 dias = minutos / (60 * 24);
    return dias == 1 ? QStringLiteral("ayer") : QStringLiteral("hace %1 días").arg(dias);
}

AppCard* fichaDeSolicitud(const SolicitudCita& s, bool guardando, const QDateTime& ahora,
                          AccionesDeFicha acciones, QWidget* parent) {
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    auto* quien = new QVBoxLayout;
    quien->setSpacing(2);
    QLabel* nombre = tituloDeTarjeta(nombreDe(s), cuerpo);
    nombre->setObjectName(QStringLiteral("solicitud-nombre"));
    quien->addWidget(nombre);
    quien->addWidget(notaPequena(
        haceCuanto(s.createdAt, ahora) + QStringLiteral(" · por ") + etiquetaDeCanal(s.canal),
        cuerpo));
    cabeza->addLayout(quien, 1);
    auto* chips = new QVBoxLayout;
    chips->setSpacing(4);
    const QString estado = s.estado == u"atendida"     ? QStringLiteral("Agendada")
                           : s.estado == u"descartada" ? QStringLiteral("No concretada")
                                                       : QStringLiteral("Pendiente");
    QLabel* chipDeEstado = etiqueta(estado, "etiqueta-secundaria", cuerpo);
    chipDeEstado->setObjectName(QStringLiteral("solicitud-estado"));
    chips->addWidget(chipDeEstado, 0, Qt::AlignRight);
    if (s.tipo != u"nueva") {
        QLabel* tipo =
            etiqueta(s.esCancelacion() ? QStringLiteral("Cancela") : QStringLiteral("Cambio"),
                     "etiqueta-secundaria", cuerpo);
        tipo->setObjectName(QStringLiteral("solicitud-tipo"));
        chips->addWidget(tipo, 0, Qt::AlignRight);
    }
    chips->addStretch();
    cabeza->addLayout(chips);
    columna->addLayout(cabeza);

    if (s.citaActual) {
        columna->addWidget(
            dato(s.esCancelacion() ? QStringLiteral("Cancela") : QStringLiteral("La tenía"),
                 s.citaActual, cuerpo));
    }
    if (s.especialidad) {
        columna->addWidget(dato(QStringLiteral("Quiere"), s.especialidad, cuerpo));
    }
    if (s.sede) {
        columna->addWidget(dato(QStringLiteral("Sede"), s.sede, cuerpo));
    }
    if (s.servicio) {
        columna->addWidget(dato(QStringLiteral("Tipo"), s.servicio, cuerpo));
    }
    if (s.profesional) {
        columna->addWidget(dato(QStringLiteral("Con"), s.profesional, cuerpo));
    }
    if (!s.esCancelacion()) {
        columna->addWidget(
            dato(s.esCambio() ? QStringLiteral("Prefiere ahora") : QStringLiteral("Le viene bien"),
                 s.preferencia, cuerpo));
    }
    if (s.cedula && !s.cedula->isEmpty()) {
        columna->addWidget(dato(QStringLiteral("Cédula"), s.cedula, cuerpo));
    }
    columna->addWidget(dato(QStringLiteral("Contacto"), s.contacto, cuerpo));

    if (s.propuesta) {
        const PropuestaDeHora& p = *s.propuesta;
        const QString con = p.profesional ? QStringLiteral(" con ") + *p.profesional : QString();
        if (p.aceptadaAt) {
            columna->addWidget(caja(QStringLiteral("Aceptó el ") +
                                        p.cuando.value_or(QStringLiteral("la hora propuesta")) +
                                        con +
                                        QStringLiteral(". La hora ya está cogida; falta que lo "
                                                       "confirmes."),
                                    "banda", QStringLiteral("solicitud-propuesta"), cuerpo));
        } else {
            columna->addWidget(caja(QStringLiteral("Le propusiste el ") +
                                        p.cuando.value_or(QStringLiteral("una hora")) + con +
                                        QStringLiteral(". Esperando su respuesta."),
                                    "caja-ambar", QStringLiteral("solicitud-propuesta"), cuerpo));
        }
    }
    if (s.pendiente() && s.sinVentana()) {
        columna->addWidget(caja(QStringLiteral("Escribió hace más de 24 horas: WhatsApp no le "
                                               "entregará mensajes del consultorio. Llámale al "
                                               "número de arriba, o espera a que vuelva a "
                                               "escribir."),
                                "caja-error", QStringLiteral("solicitud-sin-ventana"), cuerpo));
    }
    if (s.atendidaPor) {
        QLabel* por = notaPequena((s.estado == u"atendida" ? QStringLiteral("Agendada por ")
                                                           : QStringLiteral("Cerrada por ")) +
                                      *s.atendidaPor,
                                  cuerpo);
        por->setObjectName(QStringLiteral("solicitud-cerrada-por"));
        columna->addWidget(por);
    }

    auto* botones = new FilaQueSeParte(cuerpo);
    const AppTheme& tema = AppTheme::of(parent);
    if (s.pendiente()) {
        QPushButton* hora = nullptr;
        if (s.propuesta && s.propuesta->aceptadaAt) {
            hora = boton(QStringLiteral("Confirmar y avisarle"), "filled",
                         QStringLiteral("confirmar-hora"), cuerpo);
            hora->setIcon(icono(Icono::visto, tema.onPrimary));
            QObject::connect(hora, &QPushButton::clicked, hora, acciones.confirmar);
        } else {
            hora = s.propuesta ? boton(QStringLiteral("Proponerle otra hora"), "outlined",
                                       QStringLiteral("proponer-hora"), cuerpo)
                               : boton(QStringLiteral("Proponerle una hora"), "filled",
                                       QStringLiteral("proponer-hora"), cuerpo);
            hora->setIcon(icono(Icono::reloj, s.propuesta ? tema.primary : tema.onPrimary));
            QObject::connect(hora, &QPushButton::clicked, hora, acciones.proponerHora);
        }
        hora->setEnabled(!guardando && !s.sinVentana());
        botones->agregar(hora);

        QPushButton* hecha = nullptr;
        if (s.esCancelacion() || s.esCambio()) {
            hecha = boton(s.esCancelacion() ? QStringLiteral("Ya la cancelé")
                                            : QStringLiteral("Ya la cambié"),
                          "outlined", QStringLiteral("ya-esta"), cuerpo);
            QObject::connect(hecha, &QPushButton::clicked, hecha,
                             [marcar = acciones.marcar] { marcar(QStringLiteral("atendida")); });
        } else {
            hecha = boton(QStringLiteral("Ya le di cita a mano"), "outlined",
                          QStringLiteral("dar-cita"), cuerpo);
            QObject::connect(hecha, &QPushButton::clicked, hecha, acciones.darCita);
        }
        hecha->setIcon(icono(Icono::visto, tema.primary));
        hecha->setEnabled(!guardando);
        botones->agregar(hecha);

        QPushButton* no = boton(QStringLiteral("No se concretó"), "outlined",
                                QStringLiteral("no-se-concreto"), cuerpo);
        no->setIcon(icono(Icono::cerrar, tema.primary));
        no->setEnabled(!guardando);
        QObject::connect(no, &QPushButton::clicked, no,
                         [marcar = acciones.marcar] { marcar(QStringLiteral("descartada")); });
        botones->agregar(no);
    } else {
        QPushButton* volver = boton(QStringLiteral("Volver a pendientes"), "outlined",
                                    QStringLiteral("volver-a-pendientes"), cuerpo);
        volver->setIcon(icono(Icono::refrescar, tema.primary));
        volver->setEnabled(!guardando);
        QObject::connect(volver, &QPushButton::clicked, volver,
                         [marcar = acciones.marcar] { marcar(QStringLiteral("nueva")); });
        botones->agregar(volver);
    }
    columna->addSpacing(4);
    columna->addWidget(botones);

    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 16, 16, 16), {}, parent);
    tarjeta->setObjectName(QStringLiteral("solicitud-") + s.id);
    return tarjeta;
}
