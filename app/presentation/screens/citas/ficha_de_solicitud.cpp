#include "presentation/screens/citas/ficha_de_solicitud.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "domain/entities/agenda.h"
#include "domain/entities/solicitud_cita.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tall enough for the style sheet's 12 px corners: a smaller box loses them.
constexpr int kAltoDeEtiqueta = 24;

QLabel* glifoDeFicha(Icono glifo, const QColor& color, int lado, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(icono(glifo, color).pixmap(lado, lado));
    l->setFixedSize(lado, lado);
    return l;
}

// The state chip: green once booked, neutral once closed, the primary tint while pending.
QLabel* etiquetaDeEstado(const QString& estado, QWidget* parent) {
    const bool agendada = estado == u"atendida";
    const bool descartada = estado == u"descartada";
    QLabel* chip = textoPlano(agendada     ? QStringLiteral("Agendada")
                              : descartada ? QStringLiteral("No concretada")
                                           : QStringLiteral("Pendiente"),
                              parent);
    chip->setObjectName(QStringLiteral("solicitud-estado"));
    chip->setFixedHeight(kAltoDeEtiqueta);
    chip->setProperty("rol", agendada     ? QStringLiteral("etiqueta-verde")
                             : descartada ? QStringLiteral("etiqueta-neutra")
                                          : QStringLiteral("etiqueta-secundaria"));
    return chip;
}

// The kind chip of a change or a cancellation.
QFrame* etiquetaDeLoQuePide(const QString& tipo, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const bool cancela = tipo == u"cancelar";
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("solicitud-tipo"));
    chip->setFixedHeight(kAltoDeEtiqueta);
    chip->setProperty("rol", cancela ? QStringLiteral("etiqueta-error")
                                     : QStringLiteral("etiqueta-terciaria"));
    auto* fila = new QHBoxLayout(chip);
    fila->setContentsMargins(8, 0, 10, 0);
    fila->setSpacing(4);
    fila->addWidget(glifoDeFicha(cancela ? Icono::prohibido : Icono::refrescar,
                                 cancela ? tema.onErrorContainer : tema.onTertiaryContainer, 14,
                                 chip));
    QLabel* texto =
        textoPlano(cancela ? QStringLiteral("Cancela") : QStringLiteral("Cambio"), chip);
    texto->setObjectName(QStringLiteral("solicitud-tipo-texto"));
    fila->addWidget(texto);
    return chip;
}

// A tinted box with its glyph and text, both in the box's colour.
QFrame* cajaDeFicha(Icono glifo, QRgb color, const QString& texto, const char* rol,
                    const QString& clave, QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setObjectName(clave);
    c->setProperty("rol", QString::fromLatin1(rol));
    auto* dentro = new QHBoxLayout(c);
    dentro->setContentsMargins(12, 8, 12, 8);
    dentro->setSpacing(8);
    dentro->addWidget(glifoDeFicha(glifo, QColor(color), 18, c), 0, Qt::AlignTop);
    QLabel* linea = rotulo(texto, c);
    linea->setObjectName(clave + QStringLiteral("-texto"));
    dentro->addWidget(linea, 1);
    return c;
}

QPushButton* botonDeFicha(const QString& texto, const char* variante, const QString& clave,
                          Icono glifo, const QColor& tinta, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    b->setIcon(icono(glifo, tinta));
    return b;
}

QString conQuienAtiende(const std::optional<QString>& profesional) {
    return profesional ? QStringLiteral(" con ") + *profesional : QString();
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

QString nombreDeQuienPide(const SolicitudCita& s) {
    if (s.paciente && !s.paciente->trimmed().isEmpty()) {
        return *s.paciente;
    }
    return s.nombreEnElCanal.value_or(QStringLiteral("Sin nombre"));
}

QWidget* datoDeSolicitud(Icono glifo, const QString& etiqueta, const std::optional<QString>& valor,
                         bool copiable, const QString& clave, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("dato-") + clave);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    // A row with a copy button centres its one line on the button.
    const Qt::Alignment alto = copiable ? Qt::AlignVCenter : Qt::AlignTop;
    linea->addWidget(glifoDeFicha(glifo, tema.onSurfaceVariant, 16, fila), 0, alto);
    QLabel* rot = rotulo(etiqueta, fila, "apagado");
    rot->setFont(tema.textStyle(TextStyle::bodySmall, rot->font()));
    rot->setFixedWidth(96);
    linea->addWidget(rot, 0, alto);
    const QString texto = valor && !valor->trimmed().isEmpty() ? *valor : QStringLiteral("—");
    QLabel* v = rotulo(texto, fila);
    v->setObjectName(QStringLiteral("dato-valor"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linea->addWidget(v, 1, alto);
    if (copiable && texto != u"—") {
        QToolButton* copiar = botonDeIcono(Icono::archivo, QStringLiteral("Copiar"),
                                           QStringLiteral("copiar-") + clave, fila,
                                           tema.onSurfaceVariant);
        copiar->setIconSize(QSize(16, 16));
        copiar->setFixedSize(28, 28);
        QObject::connect(copiar, &QToolButton::clicked, copiar, [copiar, texto] {
            const QPointer<QToolButton> vivo(copiar);
            QGuiApplication::clipboard()->setText(texto);
            // Whichever row was copied, the bar says the same.
            if (vivo && vivo->isVisible()) {
                showAppSnack(vivo, QStringLiteral("Contacto copiado"));
            }
        });
        linea->addWidget(copiar, 0, alto);
    }
    return fila;
}

AppCard* fichaDeSolicitud(const SolicitudCita& s, bool guardando, const Clock& reloj,
                          AccionesDeFicha acciones, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    auto* quien = new QVBoxLayout;
    quien->setSpacing(2);
    QLabel* nombre = tituloDeTarjeta(nombreDeQuienPide(s), cuerpo);
    nombre->setObjectName(QStringLiteral("solicitud-nombre"));
    nombre->setWordWrap(true);
    quien->addWidget(nombre);
    QLabel* cuando = notaPequena(haceCuanto(s.createdAt, reloj.ahora().toLocalTime()) +
                                     QStringLiteral(" · por ") + etiquetaDeCanal(s.canal),
                                 cuerpo);
    cuando->setObjectName(QStringLiteral("solicitud-cuando"));
    quien->addWidget(cuando);
    cabeza->addLayout(quien, 1);
    auto* chips = new QVBoxLayout;
    chips->setSpacing(4);
    chips->addWidget(etiquetaDeEstado(s.estado, cuerpo), 0, Qt::AlignRight);
    if (s.tipo != u"nueva") {
        chips->addWidget(etiquetaDeLoQuePide(s.tipo, cuerpo), 0, Qt::AlignRight);
    }
    chips->addStretch();
    cabeza->addLayout(chips);
    columna->addLayout(cabeza);

    const auto dato = [&](Icono glifo, const QString& etiqueta, const std::optional<QString>& valor,
                          const char* clave, bool copiable = false) {
        columna->addWidget(
            datoDeSolicitud(glifo, etiqueta, valor, copiable, QString::fromLatin1(clave), cuerpo));
    };
    if (s.citaActual) {
        dato(Icono::calendario,
             s.esCancelacion() ? QStringLiteral("Cancela") : QStringLiteral("La tenía"),
             s.citaActual, "cita-actual");
    }
    if (s.especialidad) {
        dato(Icono::lista, QStringLiteral("Quiere"), s.especialidad, "especialidad");
    }
    if (s.sede) {
        dato(Icono::ubicacion, QStringLiteral("Sede"), s.sede, "sede");
    }
    if (s.servicio) {
        dato(Icono::reloj, QStringLiteral("Tipo"), s.servicio, "servicio");
    }
    if (s.profesional) {
        dato(Icono::persona, QStringLiteral("Con"), s.profesional, "profesional");
    }
    if (!s.esCancelacion()) {
        dato(Icono::calendarioListo,
             s.esCambio() ? QStringLiteral("Prefiere ahora") : QStringLiteral("Le viene bien"),
             s.preferencia, "preferencia");
    }
    if (s.cedula && !s.cedula->isEmpty()) {
        dato(Icono::etiqueta, QStringLiteral("Cédula"), s.cedula, "cedula", true);
    }
    dato(Icono::telefono, QStringLiteral("Contacto"), s.contacto, "contacto", true);

    if (s.propuesta) {
        const PropuestaDeHora& p = *s.propuesta;
        const QString clave = QStringLiteral("solicitud-propuesta");
        if (p.aceptadaAt) {
            columna->addWidget(cajaDeFicha(
                Icono::calendarioListo, AppColors::kVerde,
                QStringLiteral("Aceptó el ") +
                    p.cuando.value_or(QStringLiteral("la hora propuesta")) +
                    conQuienAtiende(p.profesional) +
                    QStringLiteral(". La hora ya está cogida; falta que lo confirmes."),
                "caja-verde-tenue", clave, cuerpo));
        } else {
            columna->addWidget(cajaDeFicha(Icono::relojDeArena, AppColors::kAmbar,
                                           QStringLiteral("Le propusiste el ") +
                                               p.cuando.value_or(QStringLiteral("una hora")) +
                                               conQuienAtiende(p.profesional) +
                                               QStringLiteral(". Esperando su respuesta."),
                                           "caja-ambar-tenue", clave, cuerpo));
        }
    }
    if (s.pendiente() && s.sinVentana()) {
        columna->addWidget(cajaDeFicha(
            Icono::envioProgramado, AppColors::kRojo,
            QStringLiteral("Escribió hace más de 24 horas: WhatsApp no le entregará mensajes del "
                           "consultorio. Llámale al número de arriba, o espera a que vuelva a "
                           "escribir."),
            "caja-roja-tenue", QStringLiteral("solicitud-sin-ventana"), cuerpo));
    }
    if (s.atendidaPor) {
        QLabel* por = notaPequena((s.estado == u"atendida" ? QStringLiteral("Agendada por ")
                                                           : QStringLiteral("Cerrada por ")) +
                                      *s.atendidaPor,
                                  cuerpo);
        por->setObjectName(QStringLiteral("solicitud-cerrada-por"));
        columna->addWidget(por);
    }

    auto* botones = new FilaQueSeParte(cuerpo, 8);
    botones->setObjectName(QStringLiteral("solicitud-acciones"));
    if (s.pendiente()) {
        QPushButton* hora = nullptr;
        if (s.propuesta && s.propuesta->aceptadaAt) {
            hora = botonDeFicha(QStringLiteral("Confirmar y avisarle"), "filled",
                                QStringLiteral("confirmar-hora"), Icono::visto, tema.onPrimary,
                                cuerpo);
            QObject::connect(hora, &QPushButton::clicked, hora, acciones.confirmar);
        } else {
            hora = s.propuesta ? botonDeFicha(QStringLiteral("Proponerle otra hora"), "outlined",
                                              QStringLiteral("proponer-hora"), Icono::reloj,
                                              tema.primary, cuerpo)
                               : botonDeFicha(QStringLiteral("Proponerle una hora"), "filled",
                                              QStringLiteral("proponer-hora"), Icono::reloj,
                                              tema.onPrimary, cuerpo);
            QObject::connect(hora, &QPushButton::clicked, hora, acciones.proponerHora);
        }
        hora->setEnabled(!guardando && !s.sinVentana());
        botones->agregar(hora);

        QPushButton* hecha = nullptr;
        if (s.esCancelacion() || s.esCambio()) {
            hecha = botonDeFicha(s.esCancelacion() ? QStringLiteral("Ya la cancelé")
                                                   : QStringLiteral("Ya la cambié"),
                                 "outlined", QStringLiteral("ya-esta"), Icono::visto, tema.primary,
                                 cuerpo);
            QObject::connect(hecha, &QPushButton::clicked, hecha,
                             [marcar = acciones.marcar] { marcar(QStringLiteral("atendida")); });
        } else {
            hecha = botonDeFicha(QStringLiteral("Ya le di cita a mano"), "outlined",
                                 QStringLiteral("dar-cita"), Icono::visto, tema.primary, cuerpo);
            QObject::connect(hecha, &QPushButton::clicked, hecha, acciones.darCita);
        }
        hecha->setEnabled(!guardando);
        botones->agregar(hecha);

        QPushButton* no = botonDeFicha(QStringLiteral("No se concretó"), "outlined",
                                       QStringLiteral("no-se-concreto"), Icono::cerrar,
                                       tema.primary, cuerpo);
        no->setEnabled(!guardando);
        QObject::connect(no, &QPushButton::clicked, no,
                         [marcar = acciones.marcar] { marcar(QStringLiteral("descartada")); });
        botones->agregar(no);
    } else {
        QPushButton* volver = botonDeFicha(QStringLiteral("Volver a pendientes"), "outlined",
                                           QStringLiteral("volver-a-pendientes"),
                                           Icono::refrescar, tema.primary, cuerpo);
        volver->setEnabled(!guardando);
        QObject::connect(volver, &QPushButton::clicked, volver,
                         [marcar = acciones.marcar] { marcar(QStringLiteral("nueva")); });
        botones->agregar(volver);
    }
    if (acciones.verConversacion) {
        QPushButton* chat =
            botonDeFicha(QStringLiteral("Ver la conversación"), "text",
                         QStringLiteral("ver-conversacion"), Icono::foro, tema.primary, cuerpo);
        QObject::connect(chat, &QPushButton::clicked, chat, acciones.verConversacion);
        // As tall as the outlined buttons, so its text sits on their line.
        chat->setProperty("enFila", true);
        botones->agregar(chat);
    }
    columna->addSpacing(4);
    columna->addWidget(botones);

    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 16, 16, 16), {}, parent);
    tarjeta->setObjectName(QStringLiteral("solicitud-") + s.id);
    return tarjeta;
}
