/*
 * Implements the settings sections of a client, where a choice is sent as soon as it is made and
 * the control goes back when it is refused. SeccionDeAjuste holds the common flow for text values:
 * a control calls elegir, which asks confirmar, sends through cambio_ and reports through the
 * subclass's mostrar, habilitar and alAceptar. Segmented sections give their differences as data
 * in a Forma, and SeccionPlan adds a question before the bot is taken away. The switches and the
 * supervisor list have flows of their own, each remembering a value to return to. The coroutines
 * that send or load hold a QPointer to their widget, because the page can close during the wait.
 */
#include "presentation/screens/clientes/client_ajustes.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/providers/client_provider.h"
#include "presentation/screens/clientes/selector_de_perfil.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Gives a section its vertical layout. SeccionSupervisor later casts its layout() back to
// QVBoxLayout, so the type made here matters to it.
QVBoxLayout* columnaDeAjuste(QWidget* seccion) {
    auto* columna = new QVBoxLayout(seccion);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    return columna;
}

}  // namespace

// ---- the common flow

SeccionDeAjuste::SeccionDeAjuste(ClientProvider& clientes, QString inicial, Cambio cambio,
                                 QWidget* parent)
    : QWidget(parent),
      clientes_(clientes),
      valor_(inicial),
      aceptado_(std::move(inicial)),
      cambio_(std::move(cambio)) {
    // Covers later changes only. habilitar belongs to the subclass, which does not exist yet while
    // this constructor runs, so each subclass calls mostrar and refrescarHabilitado at the end of
    // its own constructor.
    connect(&clientes_, &SessionNotifier::changed, this, [this] { refrescarHabilitado(); });
}

// By default there is no question. It is a coroutine all the same, so that elegir can await it in
// one way whether or not a subclass such as SeccionPlan opens a dialog.
QCoro::Task<bool> SeccionDeAjuste::confirmar(QString, QString) {
    co_return true;
}

// Two conditions can lock the control: this section's own change under way, or a save of the
// shared provider, which may have begun in another section.
void SeccionDeAjuste::refrescarHabilitado() {
    habilitar(!clientes_.saving() && !ocupada_);
}

// valor_ is what the control shows and aceptado_ the last value known to be taken. With "prueba"
// in both, choosing "activo" sets valor_ to "activo" and sends it; success copies it to aceptado_,
// while an error puts valor_ back to "prueba" and shows that.
QCoro::Task<void> SeccionDeAjuste::elegir(QString nuevo) {
    // The control may already have moved its own mark on the tap, so even a choice that is dropped
    // has to show valor_ again.
    if (nuevo == valor_ || ocupada_) {
        mostrar(valor_);
        co_return;
    }
    const QPointer<SeccionDeAjuste> vivo(this);
    const QString desde = valor_;
    // The control shows the value on screen until the question is answered.
    mostrar(valor_);
    const bool seguir = co_await confirmar(desde, nuevo);
    // The section may have been closed while the question was open, so that is tested before any
    // member is used. After a "no" nothing needs undoing, since the control still shows the old
    // value.
    if (!vivo || !seguir) {
        co_return;
    }
    valor_ = nuevo;
    ocupada_ = true;
    mostrar(valor_);
    refrescarHabilitado();
    // aceptado_ is later set from this copy, so it records the value that was really sent.
    const QString enviado = valor_;
    const std::optional<QString> error = co_await cambio_(enviado);
    if (!vivo) {
        co_return;
    }
    ocupada_ = false;
    if (error) {
        valor_ = aceptado_;
        mostrar(valor_);
        showAppSnack(this, *error, true);
    } else {
        aceptado_ = enviado;
        const QString mensaje = alAceptar(enviado);
        // An empty text means success is not announced; the section on who pays uses this.
        if (!mensaje.isEmpty()) {
            showAppSnack(this, mensaje);
        }
    }
    // Runs after success and after an error, once ocupada_ is false. Without it the control could
    // stay locked when the provider sends no further signal.
    refrescarHabilitado();
}

// ---- profile

SeccionPerfil::SeccionPerfil(ClientProvider& clientes, const Client& cliente, QWidget* parent)
    : SeccionDeAjuste(
          clientes, cliente.perfil,
          [&clientes, id = cliente.id](QString perfil) {
              // The id is captured by value because cliente is only a reference given to the
              // constructor, while changes are made much later.
              return clientes.cambiarPerfil(id, std::move(perfil));
          },
          parent) {
    setObjectName(QStringLiteral("cliente-perfil"));
    auto* columna = columnaDeAjuste(this);
    // The task returned by elegir is dropped on purpose: a QCoro task starts at once and runs on
    // to its end without being awaited.
    selector_ = new SelectorDePerfil(
        cliente.perfil, [this](const QString& perfil) { elegir(perfil); }, this);
    columna->addWidget(selector_);
    nota_ = notaPequena(QString(), this);
    columna->addWidget(nota_);
    // Has to come after selector_ and nota_ exist, since mostrar writes to both. It also gives the
    // note its first text.
    mostrar(valor());
    refrescarHabilitado();
}

// Each known profile key has its own text. An unlisted key falls through to the general one, so a
// new profile needs a branch here and another in alAceptar.
QString SeccionPerfil::explicacion(const QString& perfil) {
    if (perfil == u"flotas") {
        return QStringLiteral(
            "Flotas: la radio de cada carro manda su ubicación mientras el carro está prendido, "
            "y sin conexión guarda el recorrido. Primera prueba: la sección «Mis carros» viene "
            "después.");
    }
    if (perfil == u"tienda") {
        return QStringLiteral(
            "Tienda con catálogo e inventario. Tiene una sección Productos con categorías, "
            "variantes (color, talla) y stock con su historial. Su bot dice si algo está "
            "disponible o agotado, nunca cuántos quedan.");
    }
    if (perfil == u"venta_directa") {
        return QStringLiteral(
            "Distribuidor de una red de venta directa. Su bot ofrece «Quiero afiliarme» (nombre, "
            "ciudad e interés), deja a cada interesado en una sección nueva, Interesados, y no "
            "dice que un producto cura ni promete ganancias. Desde ahí puede cargar la "
            "plantilla de su marca.");
    }
    if (perfil == u"medicina") {
        return QStringLiteral(
            "Consultorio. Su bot ofrece «Pedir una cita» como primera opción del menú, hace "
            "cuatro preguntas —especialidad, qué día prefiere, nombre y teléfono— y pasa la "
            "conversación a su recepción, que ve las peticiones en una sección nueva: Citas. "
            "Todavía no reserva horas: la cita la da una persona.");
    }
    return QStringLiteral(
        "Lo que son todos los negocios por defecto: tienda, taller, restaurante, servicios. El "
        "bot atiende con las respuestas y los botones que configure el cliente.");
}

// Selector and note change together, so the explanation also goes back when a refused change is
// undone.
void SeccionPerfil::mostrar(const QString& valor) {
    selector_->setValor(valor);
    nota_->setText(explicacion(valor));
}

// Called only once the change was accepted. The last text speaks of a return to the general
// profile and serves any key without a branch of its own.
QString SeccionPerfil::alAceptar(const QString& perfil) const {
    if (perfil == u"flotas") {
        return QStringLiteral(
            "Perfil de flotas puesto: ya puede emparejar la radio de sus "
            "carros. Se nota en su próxima pantalla.");
    }
    if (perfil == u"tienda") {
        return QStringLiteral(
            "Perfil de tienda puesto: ya tiene Productos con su inventario. Se "
            "nota en su próxima pantalla.");
    }
    if (perfil == u"venta_directa") {
        return QStringLiteral("Perfil de venta directa puesto. Se nota en su próxima pantalla.");
    }
    if (perfil == u"medicina") {
        return QStringLiteral(
            "Ya puede recibir peticiones de cita. Se nota en su próxima "
            "pantalla, sin tener que volver a entrar.");
    }
    return QStringLiteral(
        "Vuelve al perfil general. Sus solicitudes no se borran: deja de "
        "verlas.");
}

void SeccionPerfil::habilitar(bool habilitado) {
    habilitarConSuFoco(selector_, habilitado);
}

// ---- the segmented ones

SeccionSegmentada::SeccionSegmentada(ClientProvider& clientes, QString inicial, Cambio cambio,
                                     Forma forma, QWidget* parent)
    : SeccionDeAjuste(clientes, std::move(inicial), std::move(cambio), parent),
      forma_(std::move(forma)) {
    // The parameter forma was moved into the member, so everything from here on reads forma_.
    setObjectName(forma_.clave);
    auto* columna = columnaDeAjuste(this);
    segmentos_ = new SegmentedButton(forma_.segmentos, false, this);
    segmentos_->setObjectName(forma_.clave + QStringLiteral("-segmentos"));
    // Stops at the shorter of the two lists, so icons are optional: the size section gives none
    // and the loop does not run, the plan gives three for its three segments.
    for (int i = 0; i < forma_.glifos.size() && i < segmentos_->count(); ++i) {
        segmentos_->segmento(i)->setIcon(icono(forma_.glifos[i], AppTheme::of(this).onSurface));
    }
    connect(segmentos_, &SegmentedButton::cambiado, this,
            [this](int, const QString& valor) { elegir(valor); });
    columna->addWidget(segmentos_, 0, Qt::AlignLeft);
    nota_ = notaPequena(QString(), this);
    columna->addWidget(nota_);
    mostrar(valor());
    refrescarHabilitado();
}

// explicacion is already needed by the constructor, through its call to mostrar, so a Forma must
// always bring one.
void SeccionSegmentada::mostrar(const QString& valor) {
    segmentos_->setSeleccion(valor);
    nota_->setText(forma_.explicacion(valor));
}

void SeccionSegmentada::habilitar(bool habilitado) {
    habilitarConSuFoco(segmentos_, habilitado);
}

SeccionSegmentada* seccionTamano(ClientProvider& clientes, const Client& cliente, QWidget* parent) {
    auto* seccion = new SeccionSegmentada(
        clientes, cliente.tamano,
        [&clientes, id = cliente.id](QString tamano) {
            return clientes.cambiarTamano(id, std::move(tamano));
        },
        {.clave = QStringLiteral("cliente-tamano"),
         .segmentos = {{QStringLiteral("pequena"), QStringLiteral("Pequeña"),
                        QStringLiteral("tamano-pequena")},
                       {QStringLiteral("mediana"), QStringLiteral("Mediana"),
                        QStringLiteral("tamano-mediana")},
                       {QStringLiteral("grande"), QStringLiteral("Grande"),
                        QStringLiteral("tamano-grande")}},
         .glifos = {},
         .explicacion =
             [](const QString& valor) {
                 // Two texts serve three sizes: "mediana" and "grande" share the second, because
                 // both pay custom prices where there are any.
                 return valor == u"pequena"
                            ? QStringLiteral(
                                  "Paga la lista de precios normal, la de Precios. Es "
                                  "lo que son casi todas.")
                            : QStringLiteral(
                                  "Paga lo que hayas puesto para este escalón en "
                                  "Precios → Precios personalizados. Lo que no tenga "
                                  "precio propio ahí, lo cobra como una pequeña.");
             },
         .mensaje =
             [](const QString& tamano) {
                 // The ending is chosen by size and joined to a fixed beginning: "mediana" gives
                 // "Ahora paga los precios de empresa mediana". Any key other than the two tested
                 // reads as a small company.
                 const QString cual = tamano == u"mediana"  ? QStringLiteral("empresa mediana")
                                      : tamano == u"grande" ? QStringLiteral("gran empresa")
                                                            : QStringLiteral("empresa pequeña");
                 return QStringLiteral("Ahora paga los precios de ") + cual;
             }},
        parent);
    // The note is added only for a count above 0 and goes below the explanation. One has its own
    // singular sentence; 3 gives "Tiene 3 profesionales que atienden sin cuenta del panel." The
    // count is the one cliente had when the section was built.
    if (cliente.fichasSinCuenta > 0) {
        auto* fichas = notaPequena(
            cliente.fichasSinCuenta == 1
                ? QStringLiteral("Tiene 1 profesional que atiende sin cuenta del panel.")
                : QStringLiteral("Tiene %1 profesionales que atienden sin cuenta del panel.")
                      .arg(cliente.fichasSinCuenta),
            seccion);
        fichas->setObjectName(QStringLiteral("cliente-fichas-sin-cuenta"));
        seccion->layout()->addWidget(fichas);
    }
    return seccion;
}

SeccionSegmentada* seccionQuienPaga(ClientProvider& clientes, const Client& cliente,
                                    QWidget* parent) {
    return new SeccionSegmentada(
        clientes, cliente.billingMode,
        [&clientes, id = cliente.id](QString modo) {
            return clientes.cambiarModoDePago(id, std::move(modo));
        },
        {.clave = QStringLiteral("cliente-quien-paga"),
         .segmentos = {{QStringLiteral("cliente"), QStringLiteral("Él mismo"),
                        QStringLiteral("paga-cliente")},
                       {QStringLiteral("plataforma"), QStringLiteral("Nosotros"),
                        QStringLiteral("paga-plataforma")}},
         .glifos = {Icono::billetes, Icono::billetera},
         .explicacion =
             [](const QString& valor) {
                 return valor == u"cliente"
                            ? QStringLiteral(
                                  "Meta le cobra a él, con la tarjeta de su cuenta de "
                                  "Meta Business. Tú no tocas ese dinero: solo ve su "
                                  "gasto en el panel.")
                            : QStringLiteral(
                                  "Tú pagas sus mensajes a Meta y él te recarga saldo. "
                                  "Para negocios sin tarjeta internacional. Adelantas "
                                  "tú el dinero.");
             },
         .mensaje =
             [](const QString&) {
                 // The empty text tells elegir to show no message, so the new segment and its
                 // explanation are the only sign that the change went through.
                 return QString();
             }},
        parent);
}

// A class and not a function like the two sections above, because it has to override confirmar;
// the rest is the same data-driven Forma.
SeccionPlan::SeccionPlan(ClientProvider& clientes, const Client& cliente, QWidget* parent)
    : SeccionSegmentada(
          clientes, cliente.planStatus,
          [&clientes, id = cliente.id](QString plan) {
              return clientes.cambiarPlan(id, std::move(plan));
          },
          {.clave = QStringLiteral("cliente-plan"),
           .segmentos = {{QStringLiteral("prueba"), QStringLiteral("Prueba"),
                          QStringLiteral("plan-prueba")},
                         {QStringLiteral("activo"), QStringLiteral("Con bot"),
                          QStringLiteral("plan-activo")},
                         {QStringLiteral("suspendido"), QStringLiteral("Suspendido"),
                          QStringLiteral("plan-suspendido")}},
           .glifos = {Icono::estrella, Icono::visto, Icono::pausa},
           .explicacion =
               [](const QString& valor) {
                   // Tests "prueba" and "activo"; what remains is explained as suspended, so a key
                   // unknown here would also read as having no access.
                   return valor == u"prueba" ? QStringLiteral(
                                                   "Usa la app gratis: solo los Estados. Su bot no "
                                                   "contesta. Actívalo aquí cuando te pague.")
                          : valor == u"activo"
                              ? QStringLiteral(
                                    "Paga y tiene el bot. Se le cobra lo que diga su "
                                    "plan.")
                              : QStringLiteral(
                                    "Sin acceso, ni siquiera a los Estados. Para quien "
                                    "dejó de pagar.");
               },
           .mensaje =
               [](const QString& plan) {
                   return plan == u"activo" ? QStringLiteral("Bot activado")
                                            : QStringLiteral("Plan actualizado");
               }},
          parent) {}

// Asks only when the client would lose the bot. From "prueba" to "activo" nothing is asked; from
// "activo" to "prueba" the question is about removing the bot, and to "suspendido" about losing
// everything. hacia is not "activo" at that point, because elegir has already dropped a choice
// equal to the present value.
QCoro::Task<bool> SeccionPlan::confirmar(QString desde, QString hacia) {
    if (desde != u"activo") {
        co_return true;
    }
    const bool suspender = hacia == u"suspendido";
    Pregunta pregunta{
        .titulo = suspender ? QStringLiteral("Suspender a este cliente")
                            : QStringLiteral("Quitarle el bot"),
        .texto = suspender ? QStringLiteral("Dejará de tener todo, incluidos los Estados. Su bot "
                                            "deja de contestar a sus clientes de inmediato.")
                           : QStringLiteral("Su bot deja de contestar. Conserva los Estados, que "
                                            "son gratis, y todo lo que tenga guardado."),
        .si = QStringLiteral("Sí, quitar"),
        .peligro = true,
        .clave = QStringLiteral("cliente-plan-confirmar"),
    };
    // No member is used after the answer, since the section may have been closed under the dialog;
    // the caller makes that check.
    const bool si = co_await preguntar(this, std::move(pregunta));
    co_return si;
}

// ---- the practice's switches

SeccionInterruptor::SeccionInterruptor(ClientProvider& clientes, bool inicial,
                                       const QString& titulo, const QString& subtitulo,
                                       const QString& clave, Cambio cambio, QWidget* parent)
    : QWidget(parent), clientes_(clientes), cambio_(std::move(cambio)), aceptado_(inicial) {
    auto* columna = columnaDeAjuste(this);
    fila_ = new SwitchRow(titulo, subtitulo, this);
    fila_->setObjectName(clave);
    // Set before toggled is connected, so showing the starting state is not taken for a change and
    // sent.
    fila_->setChecked(inicial);
    columna->addWidget(fila_);
    connect(fila_, &SwitchRow::toggled, this, [this](bool encendido) {
        if (!volviendo_) {
            cambiar(encendido);
        }
    });
    // One rule for the first display and for each later signal. The lambda captures only this, so
    // the copy kept by the connection stays usable after the constructor returns.
    const auto habilitar = [this] {
        habilitarConSuFoco(fila_, !clientes_.saving());
    };
    connect(&clientes_, &SessionNotifier::changed, this, habilitar);
    habilitar();
}

// The row already shows the flip when this starts, so success only has to record it. If aceptado_
// is true and switching off fails, the row goes back to on and the error is shown.
QCoro::Task<void> SeccionInterruptor::cambiar(bool encendido) {
    const QPointer<SeccionInterruptor> vivo(this);
    const std::optional<QString> error = co_await cambio_(encendido);
    if (!vivo) {
        co_return;
    }
    if (!error) {
        aceptado_ = encendido;
        co_return;
    }
    // Another flip may have answered meanwhile; only the state the server last took is sure.
    volviendo_ = true;
    // Moving the row back can emit toggled again. volviendo_ makes the handler ignore that, as
    // otherwise undoing a failed flip would send another change.
    fila_->setChecked(aceptado_);
    volviendo_ = false;
    showAppSnack(this, *error);
}

// Supplies only the texts, the key, the starting state and the provider call; the flow is
// SeccionInterruptor's. The title is the same in both positions, so the switch itself tells the
// state.
SeccionInterruptor* seccionHistoriaClinica(ClientProvider& clientes, const Client& cliente,
                                           QWidget* parent) {
    return new SeccionInterruptor(
        clientes, cliente.historiaClinica, QStringLiteral("Activado (en prueba)"),
        QStringLiteral("Solo lo ven sus cuentas de médico, con verificación en dos pasos. "
                       "Apagarlo no borra nada. No lo actives con pacientes reales hasta validar "
                       "la normativa."),
        QStringLiteral("cliente-historia-clinica"),
        [&clientes, id = cliente.id](bool activa) {
            return clientes.cambiarHistoriaClinica(id, activa);
        },
        parent);
}

SeccionInterruptor* seccionFacturacion(ClientProvider& clientes, const Client& cliente,
                                       QWidget* parent) {
    return new SeccionInterruptor(
        clientes, cliente.facturacion, QStringLiteral("Activada"),
        QStringLiteral("Facturas y notas de venta desde «Facturación». Viene encendida; apagarla "
                       "no borra nada."),
        QStringLiteral("cliente-facturacion"),
        [&clientes, id = cliente.id](bool activa) {
            return clientes.cambiarFacturacion(id, activa);
        },
        parent);
}

// ---- supervisor

SeccionSupervisor::SeccionSupervisor(ApiClient* api, const Client& cliente, QWidget* parent)
    : QWidget(parent), tenantId_(cliente.id), elegido_(cliente.supervisorId) {
    setObjectName(QStringLiteral("cliente-supervisor-seccion"));
    // api may be null. There is then no data source: cargar shows a list with only its first
    // entry, and elegir turns each choice back.
    if (api) {
        fuente_ = std::make_unique<SupervisoresAdminRemoteDataSource>(*api);
    }
    auto* columna = columnaDeAjuste(this);
    cargando_ = cargandoCentrado(QStringLiteral("cliente-supervisor-cargando"), this);
    columna->addWidget(cargando_);
    // Comes last because without a source it runs mostrarLista at once, and that needs cargando_
    // and the layout to exist.
    cargar();
}

// Defined here because the unique_ptr needs the complete type of the data source to delete it, and
// that header is included here.
SeccionSupervisor::~SeccionSupervisor() = default;

QCoro::Task<void> SeccionSupervisor::cargar() {
    if (!fuente_) {
        mostrarLista({});
        co_return;
    }
    const QPointer<SeccionSupervisor> vivo(this);
    std::vector<Supervisor> supervisores;
    try {
        supervisores = co_await fuente_->listar();
    } catch (const ApiException&) {
        // A failed request counts as an empty list, so the loading bar gives way to a drop-down
        // with just the entry for no supervisor.
        supervisores.clear();
    } catch (const ErrorDeFormato&) {
        // Without a list the bar stays.
        co_return;
    }
    // The section may have been closed during the request. The list itself is a local of the
    // coroutine, so only the widget needs the check.
    if (vivo) {
        mostrarLista(supervisores);
    }
}

// Replaces the loading bar with the drop-down. It makes new widgets on each call, so it is meant
// to run once; the constructor's cargar is its only way in. The cast holds because columnaDeAjuste
// made the layout.
void SeccionSupervisor::mostrarLista(const std::vector<Supervisor>& supervisores) {
    auto* columna = static_cast<QVBoxLayout*>(layout());
    cargando_->hide();
    lista_ = new DesplegableRecortado(this);
    lista_->setObjectName(QStringLiteral("cliente-supervisor"));
    lista_->setAccessibleName(QStringLiteral("Supervisor"));
    // This entry carries no id and has to stay first: it takes index 0 and the supervisors start
    // at 1, which the tests for an index below 1 in the two functions below depend on.
    lista_->addItem(QStringLiteral("Sin supervisor: la vendió la plataforma"));
    for (const Supervisor& s : supervisores) {
        lista_->addItem(s.nombre, s.id);
    }
    mostrarElegido();
    // activated comes only from a choice by the user, not from setCurrentIndex, so mostrarElegido
    // can move the list without starting a change.
    connect(lista_, &QComboBox::activated, this, [this](int indice) { elegir(indice); });
    columna->addWidget(lista_);
    columna->addWidget(
        notaPequena(QStringLiteral("Sus comisiones son para él desde el próximo cierre."), this));
}

// Puts the list on elegido_. The third supervisor is found at index 3; no supervisor, or an id
// missing from the list, gives -1 and so shows entry 0.
void SeccionSupervisor::mostrarElegido() {
    const int indice = elegido_ ? lista_->findData(*elegido_) : -1;
    lista_->setCurrentIndex(indice < 1 ? 0 : indice);
}

// Sends the chosen supervisor, or none for the first entry. elegido_ changes before the answer,
// and antes keeps the former value for a refusal.
QCoro::Task<void> SeccionSupervisor::elegir(int indice) {
    const std::optional<QString> elegido =
        indice < 1 ? std::nullopt : std::optional<QString>(lista_->itemData(indice).toString());
    // An id no listed supervisor has shows as the first entry, so choosing it changes nothing.
    const int mostrado = elegido_ ? lista_->findData(*elegido_) : -1;
    // The first entry is compared by what is shown, the others by id. With the present supervisor
    // at index 2, choosing entry 0 is a change, as 2 is not below 1; with an unlisted id, mostrado
    // is -1 and the same choice sends nothing.
    const bool igual = indice < 1 ? mostrado < 1 : elegido == elegido_;
    if (!fuente_ || ocupada_ || igual) {
        // The drop-down has already moved to the chosen entry, so a choice that is not sent needs
        // the list set back to elegido_.
        mostrarElegido();
        co_return;
    }
    const QPointer<SeccionSupervisor> vivo(this);
    const std::optional<QString> antes = elegido_;
    elegido_ = elegido;
    ocupada_ = true;
    habilitarConSuFoco(lista_, false);
    // The arguments of the request live in the coroutine's own frame, not in members, which
    // disappear if the section is closed during the wait.
    const QString id = tenantId_;
    const std::optional<QString> enviado = elegido;
    try {
        co_await fuente_->asignarEmpresa(id, enviado);
        if (vivo) {
            showAppSnack(this, enviado ? QStringLiteral("Supervisor asignado.")
                                       : QStringLiteral("Queda sin supervisor."));
        }
    } catch (const ApiException& e) {
        if (vivo) {
            // elegido_ is restored first because mostrarElegido reads it to find the entry to
            // show.
            elegido_ = antes;
            mostrarElegido();
            showAppSnack(this, e.message(), true);
        }
    } catch (const ErrorDeFormato&) {
    }
    // Reached after success and after either caught exception, so the list is unlocked again in
    // those cases, provided the section still exists.
    if (vivo) {
        ocupada_ = false;
        habilitarConSuFoco(lista_, true);
    }
}
