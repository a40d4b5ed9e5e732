/*
 * Builds the agenda screen: three switchable views, the scrolling page of the coming agenda, the
 * cards of the open day and the list of patients to call. Data comes from the shared
 * AgendaProvider; its changed signal makes the day, the call list and the missing-setup card
 * rebuild themselves whole from its current state. A tap on a row runs a callback in
 * AccionesDelDia, which starts a coroutine that asks, writes through the provider and ends in a
 * snack. Widgets can be deleted during any of those waits, so the coroutines hold a QPointer and
 * test it before touching the widget again. Only one of the three views exists at a time;
 * switching retires the old one and builds the next.
 */
#include "presentation/screens/citas/agenda_tab.h"

#include "core/errors/api_exception.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/citas/apuntar_cita.h"
#include "presentation/screens/citas/avisar_al_paciente.h"
#include "presentation/screens/citas/calendario_del_mes.h"
#include "presentation/screens/citas/dialogo_bloqueo.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"
#include "presentation/screens/citas/historial_tab.h"
#include "presentation/screens/citas/recordatorios_tab.h"
#include "presentation/screens/citas/sede_card.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_en_partes.h"
#include "presentation/widgets/tirar_para_refrescar.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Chosen when the provider reports enCola() after a write that gave no error. Kept as UTF-8 bytes,
// so it has to go through QString::fromUtf8 for its accents to come out right.
const char* const kApuntadaSinConexion =
    "Cita apuntada en este aparato. Se subirá sola cuando vuelva la conexión.";
const char* const kCanceladaSinConexion =
    "Cancelada en este aparato. Se subirá sola cuando vuelva la conexión.";

// The time column of a row, the same width in every row so that the texts line up: muted for a
// free time, semi-bold for an appointment.
QLabel* horaDeLaFila(const QString& hora, bool deCita, QWidget* parent) {
    QLabel* etiqueta = textoPlano(hora, parent);
    etiqueta->setObjectName(QStringLiteral("fila-hora"));
    QFont letra = etiqueta->font();
    letra.setWeight(deCita ? QFont::DemiBold : QFont::Normal);
    etiqueta->setFont(letra);
    if (!deCita) {
        etiqueta->setProperty("rol", QStringLiteral("apagado"));
    }
    // Fixed rather than measured, so "09:00" and "11:30" take the same room whatever their digits
    // or weight and the next column starts at the same x in each row.
    etiqueta->setFixedWidth(56);
    // The label lies over a row that may itself be a button. Without this the press would land on
    // the label instead of going through to the row beneath.
    etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
    return etiqueta;
}

// The small button at the end of an appointment row: the shared icon button marked "compacto" for
// the style sheet and given an 18-pixel glyph. An invalid tinta, the default, is handed on as it
// is; the cancel button passes the theme's error colour.
QToolButton* botonDeLaFila(Icono glifo, const QString& ayuda, const QString& clave, QWidget* parent,
                           const QColor& tinta = QColor()) {
    QToolButton* boton = botonDeIcono(glifo, ayuda, clave, parent, tinta);
    boton->setProperty("compacto", true);
    boton->setIconSize(QSize(18, 18));
    return boton;
}

// A row that reacts to a tap as a whole: a flat button with the row's layout inside.
QHBoxLayout* lineaDeLaFila(QWidget* fila) {
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(4, 2, 4, 2);
    linea->setSpacing(8);
    return linea;
}

// A free time as a row that is one big button. Its texts and its plus sign let the mouse through,
// so a tap anywhere on the row counts as a click on the button, which hands the time to apuntar.
QWidget* filaLibre(const QString& hora, bool bloqueada,
                   const std::function<void(const QString&)>& apuntar, QWidget* parent) {
    QPushButton* fila = renglonPulsable(QStringLiteral("libre-") + hora, parent);
    fila->setAccessibleName(hora + QStringLiteral(" libre"));
    QHBoxLayout* linea = lineaDeLaFila(fila);
    linea->addWidget(horaDeLaFila(hora, false, fila));
    QLabel* texto = notaPequena(QStringLiteral("libre · toca para apuntar una cita"), fila);
    texto->setObjectName(QStringLiteral("libre-texto"));
    texto->setAttribute(Qt::WA_TransparentForMouseEvents);
    linea->addWidget(texto, 1);
    auto* mas = new QLabel(fila);
    mas->setObjectName(QStringLiteral("libre-mas"));
    mas->setPixmap(icono(Icono::mas, AppTheme::of(parent).primary).pixmap(18, 18));
    mas->setAttribute(Qt::WA_TransparentForMouseEvents);
    linea->addWidget(mas);
    // The lock is tested inside the click instead of disabling the button, so a locked row looks
    // the same but does nothing. Time, lock and callback are captured by copy because the row
    // outlives this call; the lock stays right because a change in the provider rebuilds the rows.
    QObject::connect(fila, &QPushButton::clicked, fila, [hora, bloqueada, apuntar] {
        if (!bloqueada && apuntar) {
            apuntar(hora);
        }
    });
    return fila;
}

// " · Página web N.º 12", or without the number when the page gave none.
QString marcaDeLaPagina(const DeLaPagina& pagina) {
    return pagina.numero ? QStringLiteral(" · Página web N.º %1").arg(*pagina.numero)
                         : QStringLiteral(" · Página web");
}

// The patient (and venue), then what marks the appointment, each in its own colour.
QWidget* textoDeLaCita(const CitaDelDia& cita, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QString quien = cita.paciente;
    if (cita.sede) {
        quien += QStringLiteral(" · ") + *cita.sede;
    }
    std::vector<TextoEnPartes::Parte> partes;
    // Three parts at most: the patient, the pending mark and the web page mark. The two marks are
    // independent, so an appointment can carry both.
    partes.reserve(3);
    partes.push_back({.texto = quien});
    if (cita.pendiente) {
        partes.push_back({.texto = QStringLiteral(" · pendiente de subir"),
                          .color = tema.espera,
                          .seminegrita = true});
    }
    if (cita.pagina) {
        partes.push_back(
            {.texto = marcaDeLaPagina(*cita.pagina), .color = tema.primary, .seminegrita = true});
    }
    auto* texto = new TextoEnPartes(std::move(partes), parent);
    // A pending appointment puts its id in the name, so that it can be found on its own; the
    // others share one name and are told apart by their row, which has the id.
    texto->setObjectName(cita.pendiente ? QStringLiteral("cita-pendiente-") + cita.id
                                        : QStringLiteral("cita-texto"));
    texto->setAttribute(Qt::WA_TransparentForMouseEvents);
    return texto;
}

// One appointment as a row: time, text, then its buttons in a fixed order. Attend and notify
// appear only if their action is set and the appointment has already been uploaded; the video
// button only if there is a link; cancel is there in every case, also for a pending appointment.
// The lock disables attend, notify and cancel but not the video call, which writes nothing to the
// agenda.
QWidget* filaDeCita(const CitaDelDia& cita, bool bloqueada, const AccionesDelDia& acciones,
                    QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const QString clave = QStringLiteral("cita-") + cita.id;
    QWidget* fila = nullptr;
    // Just the appointments taken on the web page have details to show, so the others get a plain
    // widget that does not react to a tap. Both kinds carry the same object name, "cita-" and the
    // id.
    if (cita.pagina) {
        // Its details open also while the day is locked: nothing is written.
        QPushButton* pulsable = renglonPulsable(clave, parent);
        // Over the window: the row goes with the day's next rebuild.
        QObject::connect(pulsable, &QPushButton::clicked, pulsable,
                         [pulsable, cita] { verDeLaPagina(pulsable->window(), cita); });
        fila = pulsable;
    } else {
        fila = new QWidget(parent);
        fila->setObjectName(clave);
    }
    QHBoxLayout* linea = lineaDeLaFila(fila);
    linea->addWidget(horaDeLaFila(cita.desde, true, fila));
    linea->addWidget(textoDeLaCita(cita, fila), 1);
    // An empty std::function means the action is not offered at all, which is how llenar hides the
    // consultation from users without clinical records. It also makes the unchecked call in the
    // click below valid.
    if (acciones.atender && !cita.pendiente) {
        QToolButton* atender =
            botonDeLaFila(Icono::archivo, QStringLiteral("Atender: abrir su consulta"),
                          QStringLiteral("cita-atender"), fila);
        atender->setEnabled(!bloqueada);
        // The appointment and the action are copied into the click: the reference points into a
        // list that fichaDelDia destroys when it returns, long before anyone taps.
        QObject::connect(atender, &QToolButton::clicked, atender,
                         [cita, abrir = acciones.atender] { abrir(cita); });
        linea->addWidget(atender);
    }
    if (cita.videollamada) {
        QToolButton* video =
            botonDeLaFila(Icono::camara, QStringLiteral("Entrar a la videollamada"),
                          QStringLiteral("cita-videollamada"), fila);
        // The link is copied out of the optional here, under the test above that it exists. The
        // action itself may be empty, so it is tested at the click.
        QObject::connect(video, &QToolButton::clicked, video,
                         [enlace = *cita.videollamada, abrir = acciones.videollamada] {
                             if (abrir) {
                                 abrir(enlace);
                             }
                         });
        linea->addWidget(video);
    }
    if (acciones.avisar && !cita.pendiente) {
        QToolButton* avisar =
            botonDeLaFila(Icono::campanaSonando, QStringLiteral("Avisar al paciente"),
                          QStringLiteral("cita-avisar"), fila);
        avisar->setEnabled(!bloqueada);
        QObject::connect(avisar, &QToolButton::clicked, avisar,
                         [cita, aviso = acciones.avisar] { aviso(cita); });
        linea->addWidget(avisar);
    }
    QToolButton* cancelar = botonDeLaFila(Icono::cerrar, QStringLiteral("Cancelar esta cita"),
                                          QStringLiteral("cita-cancelar"), fila, tema.error);
    cancelar->setEnabled(!bloqueada);
    // Cancel is drawn without looking at its action, so the test for an empty one is made at the
    // click, where calling it would throw std::bad_function_call.
    QObject::connect(cancelar, &QToolButton::clicked, cancelar, [cita, quitar = acciones.cancelar] {
        if (quitar) {
            quitar(cita);
        }
    });
    linea->addWidget(cancelar);
    return fila;
}

// A blocked stretch of the day as one line, such as "10:00–11:00 bloqueado · reunión"; without a
// reason it ends at "bloqueado".
QWidget* lineaBloqueada(const BloqueoDelDia& b, QWidget* parent) {
    auto* linea = new QWidget(parent);
    auto* fila = new QHBoxLayout(linea);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto* glifo = new QLabel(linea);
    glifo->setPixmap(icono(Icono::prohibido, AppTheme::of(parent).error).pixmap(16, 16));
    // Aligned to the top so that the sign stays beside the first line if a long reason wraps.
    fila->addWidget(glifo, 0, Qt::AlignTop);
    QString texto = b.desde + QStringLiteral("–") + b.hasta + QStringLiteral(" bloqueado");
    if (b.motivo) {
        texto += QStringLiteral(" · ") + *b.motivo;
    }
    QLabel* etiqueta = rotulo(texto, linea, "error");
    etiqueta->setObjectName(QStringLiteral("dia-bloqueo"));
    fila->addWidget(etiqueta, 1);
    return linea;
}

QFrame* divisorDelDia(QWidget* parent) {
    auto* linea = new QFrame(parent);
    linea->setProperty("rol", QStringLiteral("divisor"));
    return linea;
}

}  // namespace

// The working ranges joined in the order they come, such as "09:00–13:00  ·  15:00–18:00". A day
// without ranges gives a sentence instead of an empty text.
QString DiaDeAgendaEnTexto::rangos(const DiaDeAgenda& dia) {
    QStringList tramos;
    for (const TramoDelDia& t : dia.tramos) {
        tramos << t.desde + QStringLiteral("–") + t.hasta;
    }
    return tramos.isEmpty() ? QStringLiteral("No atiende este día")
                            : tramos.join(QStringLiteral("  ·  "));
}

// Singular for exactly one: 1 gives "1 cita", 2 gives "2 citas".
QString DiaDeAgendaEnTexto::cuenta(std::size_t citas) {
    return citas == 1 ? QStringLiteral("1 cita") : QStringLiteral("%1 citas").arg(citas);
}

// Merges appointments and free times into one list ordered by time; an entry without an
// appointment is a free time. With an appointment at 09:30 and free times at 09:00 and 10:00, the
// appointment goes in first and the sort leaves 09:00, 09:30, 10:00. The sort is stable, so at the
// same time an appointment stays ahead of a free one.
std::vector<RenglonDelDia> DiaDeAgendaEnTexto::entradas(const DiaDeAgenda& dia) {
    std::vector<RenglonDelDia> entradas;
    for (const CitaDelDia& c : dia.citas) {
        entradas.push_back({c.desde, c});
    }
    for (const QString& libre : dia.libres) {
        entradas.push_back({libre, std::nullopt});
    }
    // As texts: with two-digit times that is the order of the day.
    std::stable_sort(
        entradas.begin(), entradas.end(),
        [](const RenglonDelDia& a, const RenglonDelDia& b) { return a.hora < b.hora; });
    return entradas;
}

// The card of one professional for the open day: name and hours, a pill with the number of
// appointments, the blocked stretches and then the rows. The lock reaches the rows as a plain
// value, so the card has to be built again for it to change.
AppCard* fichaDelDia(const DiaDeAgenda& dia, bool deshabilitada, AccionesDelDia acciones,
                     QWidget* parent) {
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto* cabeza = new QHBoxLayout;
    auto* nombres = new QVBoxLayout;
    nombres->setSpacing(2);
    QLabel* nombre = tituloDeTarjeta(dia.nombre, cuerpo);
    nombre->setObjectName(QStringLiteral("dia-nombre"));
    nombres->addWidget(nombre);
    QLabel* horario = rotulo(DiaDeAgendaEnTexto::rangos(dia), cuerpo, "apagado");
    horario->setObjectName(QStringLiteral("dia-horario"));
    nombres->addWidget(horario);
    cabeza->addLayout(nombres, 1);
    // The pill depends on the appointments alone. On a day without working ranges it still gives
    // their number, although the rows below are left out.
    if (!dia.citas.empty()) {
        auto* cuenta = new PildoraTenida(DiaDeAgendaEnTexto::cuenta(dia.citas.size()),
                                         AppTheme::of(cuerpo).primary, std::nullopt, cuerpo);
        cuenta->setObjectName(QStringLiteral("dia-cuenta"));
        cabeza->addWidget(cuenta, 0, Qt::AlignTop);
    }
    columna->addLayout(cabeza);

    if (!dia.bloqueos.empty()) {
        columna->addSpacing(4);
        for (const BloqueoDelDia& b : dia.bloqueos) {
            columna->addWidget(lineaBloqueada(b, cuerpo));
        }
    }

    // Without a working range the day shows nothing more, not even its appointments.
    if (!dia.tramos.empty()) {
        columna->addSpacing(6);
        columna->addWidget(divisorDelDia(cuerpo));
        columna->addSpacing(2);
        const std::vector<RenglonDelDia> entradas = DiaDeAgendaEnTexto::entradas(dia);
        // Empty here means that there are neither appointments nor free times within a day that
        // has working hours; a day with even one appointment lists it and never shows this
        // sentence.
        if (entradas.empty()) {
            QLabel* lleno =
                rotulo(QStringLiteral("Sin huecos libres: el día está completo o ya pasó."), cuerpo,
                       "apagado");
            lleno->setObjectName(QStringLiteral("dia-sin-huecos"));
            columna->addWidget(lleno);
        }
        for (const RenglonDelDia& e : entradas) {
            columna->addWidget(e.cita ? filaDeCita(*e.cita, deshabilitada, acciones, cuerpo)
                                      : filaLibre(e.hora, deshabilitada, acciones.apuntar, cuerpo));
        }
    }
    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 16, 16, 12), {}, parent);
    tarjeta->setObjectName(QStringLiteral("dia-") + dia.id);
    // Left on the card as a dynamic property, so that its locked state can be read from outside
    // without looking into its rows.
    tarjeta->setProperty("deshabilitada", deshabilitada);
    return tarjeta;
}

// Turns an appointment from the web page into the texts of its details sheet, without touching any
// widget. What the page did not give is left out, so lineas holds just what there is to show, in
// the order of the calls below.
DeLaPaginaEnTexto DeLaPaginaEnTexto::de(const CitaDelDia& cita) {
    DeLaPaginaEnTexto texto;
    // An appointment without page data gets an empty one, so the rest can read the optionals
    // without asking again whether the page exists.
    const DeLaPagina pagina = cita.pagina.value_or(DeLaPagina{});
    texto.titulo = cita.paciente;
    if (pagina.numero) {
        texto.titulo += QStringLiteral(" · N.º %1").arg(*pagina.numero);
    }
    texto.frase =
        pagina.sacadaEl
            ? QStringLiteral("La sacó en la página de citas el ") +
                  formatearFecha(pagina.sacadaEl->toLocalTime(), u"d/M 'a las' HH:mm") +
                  QStringLiteral(" y la confirmó escribiendo por WhatsApp.")
            : QStringLiteral(
                  "La sacó en la página de citas y la confirmó escribiendo por WhatsApp.");
    // Skips a missing value and also one made only of spaces, so that no label stands over
    // nothing. The value is tested trimmed but stored as it came.
    const auto anadir = [&texto](const char* etiqueta, const std::optional<QString>& valor) {
        if (valor && !valor->trimmed().isEmpty()) {
            texto.lineas.push_back({QString::fromUtf8(etiqueta), *valor});
        }
    };
    anadir("Hora", cita.desde + QStringLiteral(" a ") + cita.hasta);
    anadir("Documento", pagina.documento);
    if (pagina.sacadaPor) {
        // A missing relationship becomes an empty text, which matches none of the cases below and
        // so reads "otra persona", as an unknown one does. A name with "hijo" gives the name
        // followed by "(su hijo o hija)".
        const QString parentesco = pagina.parentesco.value_or(QString());
        QString quien = QStringLiteral("otra persona");
        if (parentesco == u"padre") {
            quien = QStringLiteral("su mamá o papá");
        } else if (parentesco == u"hijo") {
            quien = QStringLiteral("su hijo o hija");
        } else if (parentesco == u"pareja") {
            quien = QStringLiteral("su pareja");
        }
        anadir("La sacó", *pagina.sacadaPor + QStringLiteral(" (") + quien + QStringLiteral(")"));
    }
    // A copy, because the number may be rewritten for reading while the appointment keeps its own.
    // For example "593900000000" loses its first three characters and gains a zero: "0900000000".
    // A number with another beginning, even "+593", stays as it is.
    std::optional<QString> contacto = pagina.contacto;
    if (contacto && contacto->startsWith(u"593")) {
        // Ecuador's country code written as the national prefix.
        contacto = QStringLiteral("0") + contacto->mid(3);
    }
    anadir("WhatsApp comprobado", contacto);
    anadir("Correo", pagina.correo);
    anadir("Motivo", pagina.motivo);
    // Filled only for a patient without a record; the sheet takes an empty text as nothing to say.
    if (!cita.pacienteId) {
        texto.sinFicha = QStringLiteral("Todavía no tiene ficha: se crea al atenderla.");
    }
    return texto;
}

// Shows the details in a sheet and waits until it closes. The appointment comes by value: as a
// coroutine parameter it lives in the frame, so it does not depend on the row that was tapped.
QCoro::Task<void> verDeLaPagina(QWidget* contexto, CitaDelDia cita) {
    const DeLaPaginaEnTexto texto = DeLaPaginaEnTexto::de(cita);
    HojaDeDialogo h = hojaDeDialogo(texto.titulo);
    // Relies on the dialog sheet putting its title first in the column; another widget there would
    // take the name instead.
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("de-la-pagina-titulo"));
    auto* lienzo = new QWidget;
    auto* dentro = new QVBoxLayout(lienzo);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(4);
    QLabel* frase = rotulo(texto.frase, lienzo);
    frase->setObjectName(QStringLiteral("de-la-pagina-frase"));
    dentro->addWidget(frase);
    dentro->addSpacing(8);
    // Numbers the label and the value of a line alike, so that "de-la-pagina-etiqueta-1" goes with
    // "de-la-pagina-valor-1".
    int n = 0;
    for (const auto& [etiqueta, valor] : texto.lineas) {
        QLabel* rotuloDeLinea = notaPequena(etiqueta, lienzo);
        rotuloDeLinea->setObjectName(QStringLiteral("de-la-pagina-etiqueta-%1").arg(n));
        dentro->addWidget(rotuloDeLinea);
        QLabel* dato = rotulo(valor, lienzo);
        dato->setObjectName(QStringLiteral("de-la-pagina-valor-%1").arg(n));
        // Lets the phone, the document or the e-mail be selected and copied with the mouse.
        dato->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dentro->addWidget(dato);
        dentro->addSpacing(6);
        ++n;
    }
    if (!texto.sinFicha.isEmpty()) {
        QLabel* sinFicha = notaPequena(texto.sinFicha, lienzo);
        sinFicha->setObjectName(QStringLiteral("de-la-pagina-sin-ficha"));
        dentro->addWidget(sinFicha);
    }
    h.columna->addWidget(new DesplazableAMedida(lienzo, h.raiz), 1);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("de-la-pagina-cerrar"), "text");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("de-la-pagina"));
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::accept);
    // The sheet only informs, so how it was closed makes no difference.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

// Opens the link of a video call in the browser. If that cannot be done, the link goes to the
// clipboard and into the message, so the user can still get into the call by hand.
void entrarALaSala(QWidget* contexto, UrlLauncher* lanzador, const QString& enlace) {
    // Taken first: the row may be rebuilt while the browser starts.
    const QPointer<QWidget> barra(contexto);
    // Server data: only a web link reaches the desktop's opener.
    const bool abierto = lanzador && !AbrirNavegador(*lanzador).abrir(enlace).has_value();
    // A missing launcher counts as not opened, as does an answer from the browser that holds a
    // value. If the widget went away meanwhile there is nowhere to explain it, so the clipboard is
    // left alone too.
    if (abierto || !barra) {
        return;
    }
    QGuiApplication::clipboard()->setText(enlace);
    showAppSnack(barra,
                 QStringLiteral("No se pudo abrir la videollamada. Te copié el enlace: ") + enlace,
                 true);
}

// Opens the consultation of an appointment on the server and goes to its clinical record. The data
// source and the router come by reference and are used across the wait, so both must outlive the
// request; the appointment is a copy.
QCoro::Task<void> atender(QWidget* contexto, HistoriaRemoteDataSource& historia, AppRouter& router,
                          CitaDelDia cita) {
    // Taken now: the page may go while the consultation opens.
    const QPointer<QWidget> barra(contexto);
    // Navigation needs the router, not the page, so it happens even if the widget that asked is
    // gone by then. The snack for a failure does need it, which is why that one tests barra.
    AppRouter* camino = &router;
    const QString id = cita.id;
    const QString paciente = cita.paciente;
    const std::optional<QString> pacienteId = cita.pacienteId;
    try {
        const HistoriaRemoteDataSource::ConsultaAtendida abierta =
            co_await historia.atender(id, paciente, pacienteId);
        // Uses the patient id in the answer, not the one sent: the appointment may have had none
        // until now.
        camino->go(AppRoutes::fichaClinica(abierta.pacienteId, abierta.consultaId));
    } catch (const ApiException& e) {
        if (barra) {
            showAppSnack(barra, e.message(), true);
        }
    } catch (const std::exception&) {
        // Anything else leaves the agenda as it was.
    }
}

// The cards of the open day. Draws itself once at the start, since the provider may already have
// its day, and then on each change the provider announces.
DiaAbierto::DiaAbierto(ServiciosDeLaAgenda servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("dia-abierto"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&servicios_.agenda, &SessionNotifier::changed, this, &DiaAbierto::pintar);
    pintar();
}

// Replaces everything instead of updating pieces, so whatever the rows captured, the lock
// included, is never older than the provider's last signal.
void DiaAbierto::pintar() {
    auto* cuerpo = new QWidget;
    llenar(cuerpo);
    // Built whole, then shown at once in place of the old one: a piece that shows a turn later
    // lets the page shrink for a moment, and a page scrolled down would jump up.
    contenido_ = reemplazarPieza(lugar_, contenido_, cuerpo);
}

// Fills a new body from the provider's state, and the order of the cases matters: a first read
// shows just the spinner; otherwise the title, then the error with its retry if there is one, then
// either the empty notice or a card for each professional.
void DiaAbierto::llenar(QWidget* cuerpo) {
    AgendaProvider& agenda = servicios_.agenda;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    // A copy of the list, which ends with this method. The callbacks below therefore capture each
    // day by value.
    const std::vector<DiaDeAgenda> dias = agenda.dia();
    // A reload of the day shown keeps its cards, locked, so the page keeps its height and its
    // place; only a day not read yet waits on the spinner.
    if (agenda.cargandoDia() && dias.empty()) {
        columna->addWidget(cargandoCentrado(QStringLiteral("dia-cargando"), cuerpo));
        return;
    }
    QLabel* titulo =
        tituloDeTarjeta(formatearFecha(agenda.diaElegido().date(), u"d 'de' MMMM"), cuerpo);
    titulo->setObjectName(QStringLiteral("dia-titulo"));
    columna->addWidget(titulo);
    const std::optional<QString>& error = agenda.errorDelDia();
    // An error does not end the drawing: cards from an earlier read stay below it, locked. With no
    // cards, the error row stands alone, because the empty notice needs a read that went well.
    if (error) {
        auto* fila = new QHBoxLayout;
        QLabel* texto = rotulo(*error, cuerpo, "error");
        texto->setObjectName(QStringLiteral("dia-error"));
        fila->addWidget(texto, 1);
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), cuerpo);
        reintentar->setObjectName(QStringLiteral("dia-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("tonal"));
        // Opens again the day chosen at the moment of the click, so the retry follows the provider
        // and not the day of this drawing.
        connect(reintentar, &QPushButton::clicked, this,
                [this] { servicios_.agenda.abrirDia(servicios_.agenda.diaElegido()); });
        fila->addWidget(reintentar);
        columna->addLayout(fila);
    }
    if (dias.empty() && !error) {
        auto* vacio = new EmptyState(
            Icono::persona, QStringLiteral("Nadie atiende pacientes todavía"),
            QStringLiteral("Escribe la especialidad de quien pasa consulta en Equipo, y su horario "
                           "en la pestaña de al lado."),
            std::nullopt, {}, cuerpo);
        vacio->setObjectName(QStringLiteral("dia-vacio"));
        columna->addWidget(vacio);
        return;
    }
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    // No user counts as no clinical records, so the attend button needs a session whose user has
    // them.
    const bool conHistorias = usuario && usuario->historiaClinica;
    // Three reasons to lock the rows: a write under way, a reload of the day, or a failed read,
    // after which the times shown may no longer be true.
    const bool deshabilitada = agenda.guardando() || agenda.cargandoDia() || error.has_value();
    for (const DiaDeAgenda& d : dias) {
        AccionesDelDia acciones{
            .apuntar = [this, d](const QString& hora) { apuntar(d, hora); },
            .cancelar = [this](const CitaDelDia& cita) { cancelar(cita); },
            .atender = {},
            .videollamada =
                [this](const QString& enlace) { entrarALaSala(this, servicios_.lanzador, enlace); },
            .avisar = {}};
        acciones.avisar = [this](const CitaDelDia& cita) {
            QWidget* sobre = this;
            avisarAlPaciente(sobre, servicios_.fuente, cita.id, cita.paciente);
        };
        // Left empty otherwise, and filaDeCita draws no button for an empty action.
        if (conHistorias) {
            acciones.atender = [this](const CitaDelDia& cita) {
                atender(this, servicios_.historia, servicios_.router, cita);
            };
        }
        columna->addWidget(fichaDelDia(d, deshabilitada, std::move(acciones), cuerpo));
    }
}

// Books a free time: asks for the patient's data, sends the booking and reports how it went. The
// day and the time come by value because the card they belong to may be rebuilt while the form is
// open.
QCoro::Task<void> DiaAbierto::apuntar(DiaDeAgenda dia, QString hora) {
    const QPointer<DiaAbierto> vivo(this);
    AgendaProvider& agenda = servicios_.agenda;
    // The day of the booking is the one open now, whatever is opened meanwhile.
    const QDate fecha = agenda.diaElegido().date();
    // Worked out from the professional's id among those the provider holds now, before the form
    // opens, which receives it ready.
    const DuracionDeLaCita duracion = DuracionDeLaCita::para(agenda.profesionales(), dia.id);
    const ApuntarCita::Servicios formulario{servicios_.fuente, servicios_.reloj};
    QWidget* sobre = this;
    const std::optional<DatosDeLaCita> datos =
        co_await pedirDatosDeLaCita(sobre, formulario, dia, hora, duracion);
    // The widget is tested first, before any use of its members. No data means the form ended
    // without a booking, and that needs no message.
    if (!vivo || !datos) {
        co_return;
    }
    // Joins what the user typed with what the row already fixed: day, time and professional. It
    // lives in the coroutine's frame, so it is still there while the provider works on it.
    const AgendaProvider::NuevaCita cita{.fecha = fecha,
                                         .hora = hora,
                                         .profesionalId = dia.id,
                                         .paciente = datos->paciente,
                                         .contacto = datos->contacto,
                                         .cedula = datos->cedula,
                                         .duracionMin = datos->duracionMin,
                                         .servicioId = datos->servicioId,
                                         .conversationId = datos->conversationId};
    const std::optional<QString> error = co_await agenda.apuntarCita(cita);
    if (!vivo) {
        co_return;
    }
    // Three endings: an error with its text; no error but the provider queueing, where the booking
    // waits on this device; or a booking the message confirms with its time. enCola() is asked
    // after the wait, so it speaks of the state the write left.
    if (error) {
        showAppSnack(this, *error, true);
    } else if (servicios_.agenda.enCola()) {
        showAppSnack(this, QString::fromUtf8(kApuntadaSinConexion));
    } else {
        showAppSnack(this, QStringLiteral("Cita apuntada a las ") + hora + QStringLiteral("."));
    }
}

// Asks first, then cancels through the provider. No row is removed here: the provider's change
// signal redraws the day.
QCoro::Task<void> DiaAbierto::cancelar(CitaDelDia cita) {
    const QPointer<DiaAbierto> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Cancelar la cita"),
        .texto = cita.paciente + QStringLiteral(", a las ") + cita.desde +
                 QStringLiteral(".\n\nEsa hora vuelve a quedar libre al momento. La cita no se "
                                "borra: queda registrada como cancelada."),
        .no = QStringLiteral("Dejarla"),
        .si = QStringLiteral("Cancelar la cita"),
        .peligro = true,
        .clave = QStringLiteral("cancelar-cita")};
    QWidget* sobre = this;
    const bool si = co_await preguntar(sobre, std::move(pregunta));
    // A "no" ends without a message, and so does a widget deleted while the question was open. The
    // second test is needed because servicios_ is a member and is read just below.
    if (!si || !vivo) {
        co_return;
    }
    const QString id = cita.id;
    const QString hora = cita.desde;
    const QString paciente = cita.paciente;
    const std::optional<QString> error =
        co_await servicios_.agenda.cancelarCita(id, hora, paciente);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        // Without an error there are still two cases: queued on this device or done on the server.
        // Only the second tells the user that the time is free again.
        showAppSnack(this, servicios_.agenda.enCola()
                               ? QString::fromUtf8(kCanceladaSinConexion)
                               : QStringLiteral("Cita cancelada. Esa hora vuelve a estar libre."));
    }
}

namespace {

// One patient to call: who, when and with whom, the phone, and "Ya le llamé" at the right.
QWidget* unaLlamada(const PacienteQueLlamar& p, std::function<void()> hecho, QWidget* parent) {
    // The id is the root of the names inside the line, so two patients with the same name or time
    // can still be told apart.
    auto* linea = new QWidget(parent);
    const QString clave = QStringLiteral("llamada-") + p.id;
    linea->setObjectName(clave);
    auto* fila = new QHBoxLayout(linea);
    fila->setContentsMargins(0, 4, 0, 4);
    fila->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* quien = rotulo(p.paciente, linea);
    quien->setObjectName(clave + QStringLiteral("-quien"));
    textos->addWidget(quien);
    QLabel* cuando = rotulo(PorLlamar::cuando(p.inicio) + QStringLiteral(" · con ") + p.profesional,
                            linea, "apagado");
    cuando->setObjectName(clave + QStringLiteral("-cuando"));
    textos->addWidget(cuando);
    QLabel* telefono = textoPlano(p.contacto.value_or(QStringLiteral("sin teléfono")), linea);
    telefono->setObjectName(clave + QStringLiteral("-telefono"));
    // A real phone stands out in bold and can be selected to copy it. The "sin teléfono" text is
    // muted and not selectable, but the line keeps its button, so the patient can be marked all
    // the same.
    if (p.contacto) {
        QFont negrita = telefono->font();
        negrita.setBold(true);
        telefono->setFont(negrita);
        telefono->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        telefono->setProperty("rol", QStringLiteral("apagado"));
    }
    textos->addWidget(telefono);
    fila->addLayout(textos, 1);
    auto* llame = new QPushButton(QStringLiteral("Ya le llamé"), linea);
    llame->setObjectName(clave + QStringLiteral("-hecho"));
    llame->setProperty("variante", QStringLiteral("text"));
    llame->setIcon(icono(Icono::visto, AppTheme::of(parent).primary));
    // Tied to the line as its context: when the line is deleted the connection goes with it and
    // the callback cannot run any more.
    QObject::connect(llame, &QPushButton::clicked, linea, std::move(hecho));
    fila->addWidget(llame, 0, Qt::AlignVCenter);
    return linea;
}

}  // namespace

// The patients whose appointment was cancelled and who could not be told by chat. Follows the
// provider and draws itself at once, so it starts hidden if there is nobody to call.
PorLlamar::PorLlamar(AgendaProvider& agenda, QWidget* parent) : QWidget(parent), agenda_(agenda) {
    setObjectName(QStringLiteral("por-llamar"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&agenda_, &SessionNotifier::changed, this, &PorLlamar::pintar);
    pintar();
}

// The start in this device's time zone, whatever zone the date came in, with the short day, the
// date and a 24-hour clock.
QString PorLlamar::cuando(const QDateTime& inicio) {
    return formatearFecha(inicio.toLocalTime(), u"EEE d MMM, HH:mm");
}

void PorLlamar::pintar() {
    const std::vector<PacienteQueLlamar> llamadas = agenda_.porLlamar();
    // Hidden and not just empty: a box layout leaves out hidden widgets together with their
    // spacing, so the page has no double gap where this card would be.
    setVisible(!llamadas.empty());
    if (llamadas.empty()) {
        // Later: its "Ya le llamé" may be sending the click that led here.
        contenido_ = reemplazarPieza(lugar_, contenido_, nullptr);
        return;
    }
    auto* caja = new QFrame;
    caja->setProperty("rol", QStringLiteral("tarjeta-espera"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(16, 12, 16, 12);
    columna->setSpacing(6);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* glifo = new QLabel(caja);
    glifo->setPixmap(icono(Icono::telefono, QColor(AppColors::kAmbar)).pixmap(20, 20));
    cabeza->addWidget(glifo);
    const std::size_t n = llamadas.size();
    QLabel* titulo = rotulo(n == 1 ? QStringLiteral("Hay 1 paciente al que llamar")
                                   : QStringLiteral("Hay %1 pacientes a los que llamar").arg(n),
                            caja, "espera");
    titulo->setObjectName(QStringLiteral("por-llamar-titulo"));
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);
    cabeza->addWidget(titulo, 1);
    columna->addLayout(cabeza);
    columna->addWidget(
        rotulo(QStringLiteral("Su cita se canceló y no se les pudo avisar por el chat."), caja));
    for (const PacienteQueLlamar& p : llamadas) {
        // The id and the name are copied into the callback, because the list is local to this
        // drawing and the click comes later.
        columna->addWidget(unaLlamada(
            p, [this, id = p.id, paciente = p.paciente] { marcar(id, paciente); }, caja));
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, caja);
}

// Marks a patient as called. The id and the name are parameters by value, since the line they came
// from can be replaced during the wait; the line itself goes away when the provider's list no
// longer has it.
QCoro::Task<void> PorLlamar::marcar(QString id, QString paciente) {
    const QPointer<PorLlamar> vivo(this);
    const std::optional<QString> error = co_await agenda_.marcarAvisado(id);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        showAppSnack(this, QStringLiteral("Hecho: ") + paciente + QStringLiteral(" queda avisado"));
    }
}

// Decides which setup steps to ask for, or nothing if there is a schedule and no venue lacks its
// address. Without a schedule its step goes first and gives the card its title, even if addresses
// are missing as well. With no schedule and two venues, one without an address, the result has two
// steps: the schedule and that venue. No venues at all adds no address step.
std::optional<LoQueFalta> LoQueFalta::de(bool hayHorario, const std::vector<Sede>& sedes) {
    // Pointers into the caller's list, good only during this call. What is returned holds texts of
    // its own.
    std::vector<const Sede*> sinDireccion;
    for (const Sede& s : sedes) {
        // An address of nothing but spaces counts as missing.
        if (!s.direccion || s.direccion->trimmed().isEmpty()) {
            sinDireccion.push_back(&s);
        }
    }
    if (hayHorario && sinDireccion.empty()) {
        return std::nullopt;
    }
    LoQueFalta falta;
    if (!hayHorario) {
        falta.titulo = QStringLiteral("Aún no tienes horario de atención");
        falta.texto = QStringLiteral(
            "Pon los días y las horas en que atiendes. Con eso el bot ofrece citas a tus pacientes "
            "y tú puedes apuntarlas aquí con un toque.");
        falta.pasos.push_back({QStringLiteral("Horario de atención: sin poner"),
                               QStringLiteral("Poner mi horario"), false});
    } else {
        falta.titulo = QStringLiteral("Al bot le falta un dato para agendar");
        falta.texto = QStringLiteral(
            "Con esto, el paciente recibe la dirección cuando el bot le confirma la cita.");
    }
    // One step for each venue without an address. The wording goes by the number of all venues,
    // not of those lacking it: a business with a single one reads "Tu consultorio", while one with
    // two reads the venue's name even if just one is incomplete.
    for (const Sede* s : sinDireccion) {
        falta.pasos.push_back(
            {sedes.size() < 2
                 ? QStringLiteral("Tu consultorio: falta la dirección")
                 : QStringLiteral("Sede «") + s->nombre + QStringLiteral("»: falta la dirección"),
             QStringLiteral("Agregar dirección"), true});
    }
    return falta;
}

// The page of the coming agenda, from top to bottom: what is missing, patients to call, the month,
// the marked days, the days off, the venues and the open day. The pieces share the provider and
// each follows it, so this class passes no data between them.
AgendaTab::AgendaTab(ServiciosDeLaAgenda servicios, std::function<void()> abrirConfiguracion,
                     QWidget* parent)
    : QWidget(parent), servicios_(servicios), abrirConfiguracion_(std::move(abrirConfiguracion)) {
    setObjectName(QStringLiteral("agenda"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* columna = new QWidget;
    auto* dentro = new QVBoxLayout(columna);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(16);
    // An empty place kept at the top, so that the card of missing steps can come and go without
    // moving the order of the pieces below.
    lugarDeLoQueFalta_ = new QVBoxLayout;
    lugarDeLoQueFalta_->setContentsMargins(0, 0, 0, 0);
    dentro->addLayout(lugarDeLoQueFalta_);
    dentro->addWidget(new PorLlamar(servicios_.agenda, columna));
    dentro->addWidget(new CalendarioDelMes(servicios_.agenda, servicios_.reloj, columna));
    dentro->addWidget(new BarraDeMarcados(
        servicios_.agenda,
        [this] {
            QWidget* sobre = this;
            marcarNoLaborables(sobre, servicios_.agenda, servicios_.auth);
        },
        columna));
    dentro->addWidget(new DiasNoLaborables(servicios_.agenda, columna));
    // Kept in a member because irASedes needs its position to scroll to it.
    sedes_ = new SedeCard(ServiciosDeSedes{.auth = servicios_.auth,
                                           .fuente = servicios_.fuente,
                                           .agenda = servicios_.agenda,
                                           .marcar = servicios_.marcarEnElMapa,
                                           .lanzador = servicios_.lanzador},
                          columna);
    dentro->addWidget(sedes_);
    dentro->addWidget(new DiaAbierto(servicios_, columna));
    dentro->addStretch();
    // The callback returns the refresh task itself, so the pull gesture can wait for the end of
    // the reload.
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("agenda-lista"), [this] { return refrescar(); }, this);
    raiz->addWidget(desplazable_);

    connect(&servicios_.agenda, &SessionNotifier::changed, this, &AgendaTab::pintarLoQueFalta);
    pintarLoQueFalta();
    // The holder may go first: a tab taken out of view waits a turn to be deleted.
    const QPointer<AgendaProvider> agenda(&servicios_.agenda);
    // Waits for the next turn of the event loop, so the provider's signals do not arrive in the
    // middle of this constructor. With the tab as context, nothing runs if it is deleted first.
    QTimer::singleShot(0, this, [agenda] {
        if (!agenda) {
            return;
        }
        agenda->abrirCalendario();
        // The tab is built anew each time its view is chosen. The calendar is asked for every
        // time, but the professionals only if nobody has started loading them, so going back and
        // forth does not repeat that read.
        if (agenda->estado() == LoadState::idle) {
            agenda->load(false);
        }
    });
}

QCoro::Task<void> AgendaTab::refrescar() {
    AgendaProvider& agenda = servicios_.agenda;
    // Both together; the spinner waits for both.
    QCoro::Task<void> calendario = agenda.abrirCalendario(true);
    // A QCoro task runs from the moment it is called, so this read starts while the calendar's is
    // still under way. Awaiting each call where it is made would put one after the other.
    QCoro::Task<void> profesionales = agenda.load(false);
    co_await calendario;
    co_await profesionales;
}

// Scrolls smoothly to the venues card, where the missing address is filled in.
void AgendaTab::irASedes() {
    QScrollBar* barra = desplazable_->verticalScrollBar();
    // The card's top within the scrolled content, held to the end of the bar. With the card at 900
    // and a maximum of 600 the target is 600; without the limit the bar would stop at its end
    // while the animation was still running, and lose its soft finish.
    const int destino =
        std::min(barra->maximum(), sedes_->mapTo(desplazable_->widget(), QPoint(0, 0)).y());
    // Given no start value, so it begins from where the bar is. The bar owns it, and it deletes
    // itself when it stops.
    auto* animacion = new QPropertyAnimation(barra, "value", barra);
    animacion->setDuration(300);
    animacion->setEasingCurve(QEasingCurve::OutCubic);
    animacion->setEndValue(destino);
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

// Draws, replaces or removes the card of missing steps after each change of the provider.
void AgendaTab::pintarLoQueFalta() {
    AgendaProvider& agenda = servicios_.agenda;
    // Judged only once the data is ready: before that an unread schedule would look like a missing
    // one, and the card would ask for something the business may already have.
    const std::optional<LoQueFalta> falta =
        agenda.estado() == LoadState::ready ? LoQueFalta::de(agenda.hayHorario(), agenda.sedes())
                                            : std::nullopt;
    if (!falta) {
        loQueFalta_ = reemplazarPieza(lugarDeLoQueFalta_, loQueFalta_, nullptr);
        return;
    }
    const AppTheme& tema = AppTheme::of(this);
    const CuerpoDeTarjeta tarjetaDeFalta = cuerpoDeTarjeta(falta->titulo, Icono::calendario);
    QWidget* cuerpo = tarjetaDeFalta.dentro;
    QVBoxLayout* columna = tarjetaDeFalta.columna;
    tarjetaDeFalta.titulo->setObjectName(QStringLiteral("lo-que-falta-titulo"));
    columna->addWidget(rotulo(falta->texto, cuerpo, "apagado"));
    int n = 0;
    for (const PasoQueFalta& paso : falta->pasos) {
        auto* fila = new FilaQueSeParte(cuerpo);
        // The position tells the steps apart; their texts and buttons use names that can repeat
        // from one step to another.
        fila->setObjectName(QStringLiteral("paso-%1").arg(n++));
        auto* marca = new QLabel;
        marca->setPixmap(icono(paso.aviso ? Icono::errorContorno : Icono::circulo,
                               paso.aviso ? QColor(AppColors::kAmbar) : tema.primary)
                             .pixmap(20, 20));
        fila->agregar(marca);
        QLabel* texto = textoPlano(paso.texto);
        texto->setObjectName(QStringLiteral("paso-texto"));
        QFont negrita = texto->font();
        negrita.setWeight(QFont::DemiBold);
        texto->setFont(negrita);
        fila->agregar(texto);
        auto* boton = new QPushButton(paso.boton);
        // The flag separates the two kinds of step. An address is handled on this same page, so
        // its button scrolls to the venues; the schedule is set elsewhere, so its button calls
        // what the holder passed in.
        if (paso.aviso) {
            boton->setObjectName(QStringLiteral("agenda-agregar-direccion"));
            boton->setProperty("variante", QStringLiteral("outlined"));
            connect(boton, &QPushButton::clicked, this, &AgendaTab::irASedes);
        } else {
            boton->setObjectName(QStringLiteral("agenda-poner-horario"));
            boton->setProperty("variante", QStringLiteral("filled"));
            connect(boton, &QPushButton::clicked, this, [this] {
                // The holder may have given no callback, and then the button does nothing.
                if (abrirConfiguracion_) {
                    abrirConfiguracion_();
                }
            });
        }
        fila->agregar(boton);
        columna->addWidget(fila);
    }
    // Shown at once in place of the old card, so the column keeps its height and its scroll.
    loQueFalta_ =
        reemplazarPieza(lugarDeLoQueFalta_, loQueFalta_,
                        tarjetaDeFalta.tarjeta(QStringLiteral("agenda-lo-que-falta"), nullptr));
}

// The holder of the three views and of the buttons that switch them. Starts on the coming agenda,
// which it builds straight away.
AgendaConVistas::AgendaConVistas(ServiciosDeLaAgenda servicios,
                                 std::function<void()> abrirConfiguracion, QWidget* parent)
    : QWidget(parent), servicios_(servicios), abrirConfiguracion_(std::move(abrirConfiguracion)) {
    setObjectName(QStringLiteral("agenda-con-vistas"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    // The order of the segments is a contract: the index of the one clicked is cast to
    // VistaDeLaAgenda, and segment 2 is the one that follows the reminders. Moving a segment means
    // changing the enumeration and that index with it.
    auto* vistas = new SegmentedButton(
        {{QStringLiteral("proximas"), QStringLiteral("Próximas"), QStringLiteral("vista-proximas")},
         {QStringLiteral("pasadas"), QStringLiteral("Pasadas"), QStringLiteral("vista-pasadas")},
         {QStringLiteral("avisar"), QStringLiteral("Avisar mañana"),
          QStringLiteral("vista-avisar")}},
        false);
    vistas->setObjectName(QStringLiteral("agenda-vistas"));
    vistas->setSeleccion(QStringLiteral("proximas"));
    // The reminders are optional: without them their segment stays but nothing is followed, and
    // its view shows an empty place.
    if (servicios_.recordatorios) {
        seguirLosRecordatorios(vistas->segmento(2), *servicios_.recordatorios);
    }
    connect(vistas, &SegmentedButton::cambiado, this,
            [this](int indice, const QString&) { mostrar(static_cast<VistaDeLaAgenda>(indice)); });
    auto* fila = new QWidget;
    auto* dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->addWidget(vistas);
    dentro->addStretch();
    cabeza_ = new FilaDesplazable(fila, this);
    columna->addWidget(cabeza_);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_, 1);
    mostrar(VistaDeLaAgenda::proximas);
}

void AgendaConVistas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The side margins depend on the width, so they are set again on each resize: 16 on a mobile
    // width and 24 above it.
    const int lado = ResponsiveContext::isMobile(this) ? 16 : 24;
    cabeza_->setContentsMargins(lado, 16, lado, 0);
}

// Swaps the view. The old one is dropped, not hidden, so its scroll position and whatever it kept
// to itself are lost; what has to survive belongs in the providers.
void AgendaConVistas::mostrar(VistaDeLaAgenda vista) {
    vista_ = vista;
    if (contenido_) {
        lugar_->removeWidget(contenido_);
        // Later: the segment that was clicked may be sending the signal that led here.
        retirar(contenido_);
    }
    switch (vista) {
        case VistaDeLaAgenda::proximas:
            contenido_ = new AgendaTab(servicios_, abrirConfiguracion_);
            break;
        case VistaDeLaAgenda::pasadas:
            if (servicios_.historial) {
                // A bundle with just what the patient's record needs. It is copied into the
                // callback below, so it does not depend on this block's local once the history is
                // on screen.
                const ServiciosDePacientes pacientes{.agenda = servicios_.fuente,
                                                     .reloj = servicios_.reloj,
                                                     .auth = servicios_.auth,
                                                     .router = servicios_.router};
                contenido_ =
                    new HistorialTab(*servicios_.historial, [this, pacientes](const QString& id) {
                        QWidget* sobre = this;
                        verFichaDelPaciente(sobre, pacientes, id);
                    });
            } else {
                contenido_ = lugarVacio(QStringLiteral("HistorialTab"));
            }
            break;
        case VistaDeLaAgenda::avisar:
            // The cast gives both branches the same type, QWidget*, which the conditional needs.
            contenido_ = servicios_.recordatorios
                             ? static_cast<QWidget*>(new RecordatoriosTab(
                                   *servicios_.recordatorios, servicios_.lanzador))
                             : lugarVacio(QStringLiteral("RecordatoriosTab"));
            break;
    }
    lugar_->addWidget(contenido_, 1);
    // Shown now because a layout shows a widget added to a visible parent only on a later turn of
    // the event loop, and the place would be blank until then.
    contenido_->show();
}
