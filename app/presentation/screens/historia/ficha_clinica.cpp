/*
 * Builds the screen of one patient's clinical file: a header, an allergy strip, a banner of
 * missing data and a row of tabs, plus the dialogs and editors opened from them. Data comes in
 * through cargar, which reads the file, keeps it in ficha_ and calls pintar to hand it to the
 * header, the strip, the banner and the tabs. Edits from the lists go out through hacer or editar
 * and end in another cargar, so what is shown is what was read back rather than a local change.
 * Two counters tie this together: cargas_ tells a late answer from the current one, and recibidas_
 * tells whether the tabs were built from the file now held. Much of the work is done in coroutines
 * during which the screen can be destroyed or ficha_ replaced, hence the QPointer checks and the
 * copies made before a wait.
 */
#include "presentation/screens/historia/ficha_clinica.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/firma/pdf_incremental.h"
#include "core/firma/sello.h"
#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "interfaces/file_selector.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"
#include "presentation/screens/historia/cabecera_de_ficha.h"
#include "presentation/screens/historia/cambios_dialog.h"
#include "presentation/screens/historia/certificado_editor.h"
#include "presentation/screens/historia/consulta_editor.h"
#include "presentation/screens/historia/crecimiento_tab.h"
#include "presentation/screens/historia/descargar_pdf_dialog.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/historia/franja_de_alergias.h"
#include "presentation/screens/historia/identificacion_dialog.h"
#include "presentation/screens/historia/listas_de_ficha.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/screens/historia/recetas_y_certificados.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

// Labels come out in the order of falta, not in that of the table, and a key the table does not
// know is dropped. With "paciente.sexo" and "paciente.alergias" missing the result is just "sexo",
// so an empty list does not mean that nothing is missing.
QStringList etiquetasQueFaltan(const TextosPorClave& falta) {
    static const std::pair<const char16_t*, const char*> kEtiquetas[] = {
        {u"paciente.primerNombre", "primer nombre"},
        {u"paciente.primerApellido", "primer apellido"},
        {u"paciente.segundoApellido", "segundo apellido"},
        {u"paciente.fechaNacimiento", "fecha de nacimiento"},
        {u"paciente.sexo", "sexo"},
        {u"paciente.etnia", "etnia"},
    };
    QStringList etiquetas;
    for (const auto& [clave, valor] : falta) {
        for (const auto& [conocida, etiqueta] : kEtiquetas) {
            if (clave == QStringView(conocida)) {
                etiquetas << QString::fromUtf8(etiqueta);
            }
        }
    }
    return etiquetas;
}

// Gives the banner's text, or nothing when no banner is due. Missing allergies alone do not raise
// it: {alergias} gives nullopt, {alergias, sexo} gives "Faltan datos que pide el MSP: sexo.", and
// a key without a label gives the general sentence.
std::optional<QString> avisoDeIdentificacion(const TextosPorClave& falta) {
    const QStringList claves = falta.claves();
    // Also false for an empty list, so a complete file takes the same way out as one that lacks
    // just its allergies.
    const bool algoMas = std::any_of(claves.begin(), claves.end(),
                                     [](const QString& c) { return c != u"paciente.alergias"; });
    if (!algoMas) {
        return std::nullopt;
    }
    const QStringList etiquetas = etiquetasQueFaltan(falta);
    // Items the banner does not name still call for the dialog; no empty list is written.
    if (etiquetas.isEmpty()) {
        return QStringLiteral("Faltan datos que pide el MSP.");
    }
    return QStringLiteral("Faltan datos que pide el MSP: ") + etiquetas.join(u", ") + u'.';
}

// Decides whether the growth tab exists. The birth date and the age must both be present, and the
// limit is inclusive: 18 still has the tab, 19 does not.
bool conCrecimiento(const HcFicha& ficha) {
    return ficha.fechaNacimiento && ficha.edad && *ficha.edad <= 18;
}

// Turns an access code into its icon and Spanish text by exact match. A code that is not in the
// table, the empty one included, reads as a plain opening, so a new kind of access shows as "La
// abrió" until it gets a row here.
QueHizo queHizo(const QString& accion) {
    static const std::tuple<const char16_t*, Icono, const char*> kAcciones[] = {
        {u"pdf", Icono::pdf, "Descargó el PDF"},
        {u"documento", Icono::clip, "Abrió un documento"},
        {u"exportar", Icono::inventario, "La exportó"},
        {u"receta", Icono::recibo, "Descargó una receta"},
        {u"copia", Icono::guardar, "Se guardó en su aparato para trabajar sin conexión"},
        {u"pdf_sin_conexion", Icono::archivo, "Sacó el PDF sin conexión"},
        {u"abrir_sin_conexion", Icono::nubeApagada, "La abrió sin conexión"},
        {u"documento_sin_conexion", Icono::clip, "Abrió un documento sin conexión"},
        {u"receta_sin_conexion", Icono::recibo, "Sacó una receta sin conexión"},
        {u"certificado", Icono::checkCirculo, "Descargó un certificado"},
        {u"certificado_sin_conexion", Icono::checkCirculo, "Sacó un certificado sin conexión"},
    };
    for (const auto& [clave, icono, texto] : kAcciones) {
        if (accion == QStringView(clave)) {
            return {icono, QString::fromUtf8(texto)};
        }
    }
    return {Icono::ojo, QStringLiteral("La abrió")};
}

// Joins up to three pieces: what was done, when it was done, and when it was recorded if that came
// later over a restored connection. Each date is optional and left out with its own punctuation,
// so an access without dates reads simply "Descargó el PDF". Both dates are turned to local time
// before formatting.
QString lineaDeAcceso(const HcAcceso& acceso) {
    const auto fecha = [](const QDateTime& d) {
        return formatearFecha(d.toLocalTime(), u"d MMM y, HH:mm");
    };
    QString linea = queHizo(acceso.accion).texto;
    if (acceso.cuando) {
        linea += QStringLiteral(" · ") + fecha(*acceso.cuando);
    }
    if (acceso.anotado) {
        linea += QStringLiteral(" (se anotó el ") + fecha(*acceso.anotado) +
                 QStringLiteral(", al volver la conexión)");
    }
    return linea;
}

namespace {

// Looks for the field name among the errors of the exception, not at its message, so the wording
// can change without affecting which view sinAcceso picks.
bool fichaPideSegundoFactor(const ApiException& e) {
    return e.errors().contains(u"segundoFactor");
}

// The place of a view that is not built yet, named after it so flows can tell it is there.
QWidget* lugarPendiente(const QString& nombre) {
    auto* lugar = new QWidget;
    lugar->setObjectName(QStringLiteral("pendiente-") + nombre);
    return lugar;
}

// The list a tab shows, inside its parts if it has them; null when it scrolls no list.
QScrollBar* barraDeLaLista(QWidget* vista) {
    if (!vista) {
        return nullptr;
    }
    // The view itself is tried first because findChild searches descendants and would miss a tab
    // that is a scroll area. For a tab with parts it finds the list of the part in view.
    auto* area = qobject_cast<QScrollArea*>(vista);
    if (!area) {
        area = vista->findChild<QScrollArea*>();
    }
    return area ? area->verticalScrollBar() : nullptr;
}

// The file's writes for its lists, over a file that may be gone by the time they run.
QCoro::Task<void> hacerEnLaFicha(QPointer<FichaClinica> ficha, EscritosDeFicha::Escrito escrito) {
    // The guarded pointer is this coroutine's own copy, so a list may call it after the screen has
    // gone; the write is then dropped without a message.
    if (!ficha) {
        co_return;
    }
    co_await ficha->hacer(std::move(escrito));
}

// Adapts a write that takes fields to FichaClinica::editar, which supplies a reason as text. The
// fields are captured by value because the reason is asked for first and the write runs after that
// dialog closes.
QCoro::Task<void> editarEnLaFicha(QPointer<FichaClinica> ficha, Json campos,
                                  EscritosDeFicha::EscritoDeCampos escrito) {
    if (!ficha) {
        co_return;
    }
    std::function<QCoro::Task<void>(QString)> conMotivo = [escrito, campos](QString motivo) {
        // A fresh copy per call: the captured fields are const inside the lambda, and the reason
        // is added to what is sent without altering them.
        Json enviados = campos;
        enviados["motivoCambio"] = utf8(motivo);
        return escrito(std::move(enviados));
    };
    co_await ficha->editar(std::move(conMotivo));
}

// A copy: the file may be replaced while the consultation is open.
std::optional<HcConsulta> consultaDe(const HcFicha& ficha, const QString& id) {
    for (const HcConsulta& consulta : ficha.consultas) {
        if (consulta.id == id) {
            return consulta;
        }
    }
    return std::nullopt;
}

// The user's own open draft without appointment, the newest first in the file: "Consulta" takes
// it up again instead of opening a second one.
std::optional<HcConsulta> borradorPropio(const HcFicha& ficha, const std::optional<AdminUser>& yo) {
    if (!yo) {
        return std::nullopt;
    }
    for (const HcConsulta& consulta : ficha.consultas) {
        // A consultation without an author does not compare equal to the user's id, so it is
        // passed over. A missing appointment id and an empty one both count as no appointment.
        if (!consulta.finalizada() && consulta.autorId == yo->id &&
            consulta.citaId.value_or(QString()).isEmpty()) {
            return consulta;
        }
    }
    return std::nullopt;
}

// The file's identification form for the editor, which may outlive the file.
QCoro::Task<bool> completarEn(QPointer<FichaClinica> ficha) {
    if (!ficha) {
        co_return false;
    }
    co_return co_await ficha->completarPaciente();
}

}  // namespace

// A row of segments over one view at a time. The chosen part is kept in a map owned by the caller
// under identificador, so it survives this widget being destroyed and built again; the map must
// outlive the widget, and a null map simply means nothing is remembered.
ConPartes::ConPartes(QString identificador, std::vector<Parte> partes, QHash<QString, int>* memoria,
                     QWidget* parent)
    : QWidget(parent),
      identificador_(std::move(identificador)),
      partes_(std::move(partes)),
      memoria_(memoria) {
    QList<Opcion> segmentos;
    for (std::size_t i = 0; i < partes_.size(); ++i) {
        // The segment's value is its index written as text, the same form setSeleccion is given
        // below.
        segmentos << Opcion{QString::number(i), partes_[i].titulo, QString()};
    }
    // -1 stands for nothing stored. The range check guards against an index kept from a longer set
    // of parts: with three parts a stored 2 is taken, while a stored 3 is ignored and the default
    // choice stays.
    const int guardada = memoria_ ? memoria_->value(identificador_, -1) : -1;
    if (guardada >= 0 && guardada < int(partes_.size())) {
        elegida_ = guardada;
    }
    control_ = new SegmentedButton(segmentos, false, this);
    control_->setObjectName(QStringLiteral("partes-") + identificador_);
    // Done before the signal is connected, so this first selection cannot reach the handler; the
    // last line of the constructor shows the part itself.
    control_->setSeleccion(QString::number(elegida_));
    connect(control_, &SegmentedButton::cambiado, this, [this](int indice, const QString&) {
        if (memoria_) {
            memoria_->insert(identificador_, indice);
        }
        mostrar(indice);
    });
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 12, 0, 0);
    columna->setSpacing(12);
    auto* fila = new QHBoxLayout;
    fila->addWidget(control_);
    fila->addStretch();
    columna->addLayout(fila);
    lugar_ = new QVBoxLayout;
    columna->addLayout(lugar_, 1);
    mostrar(elegida_);
}

// Builds the part anew from its factory on each call, so it draws the data held at that moment and
// loses whatever state the earlier view had. The index must be a valid one for partes_, as it is
// not checked here.
void ConPartes::mostrar(int indice) {
    elegida_ = indice;
    QWidget* nueva = partes_[std::size_t(indice)].vista();
    vista_ = reemplazarPieza(lugar_, vista_, nueva);
}

// Lays out the fixed pieces once: the spinner and the hidden body of the file share one column,
// and pintar decides which of them is seen. consultaId, if given, names a consultation to open by
// itself after the first good load.
FichaClinica::FichaClinica(const ServiciosDeHistoria& servicios, QString pacienteId,
                           std::optional<QString> consultaId, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      pacienteId_(std::move(pacienteId)),
      consultaId_(std::move(consultaId)) {
    setObjectName(QStringLiteral("ficha-clinica"));
    auto* cuerpo = new QWidget;
    columna_ = new QVBoxLayout(cuerpo);
    columna_->setContentsMargins(0, 16, 0, 16);
    columna_->setSpacing(12);

    giro_ = cargandoCentrado(QStringLiteral("ficha-cargando"), cuerpo);
    columna_->addWidget(giro_, 1);

    archivo_ = new QWidget(cuerpo);
    auto* partes = new QVBoxLayout(archivo_);
    partes->setContentsMargins(0, 0, 0, 0);
    partes->setSpacing(12);
    // The callback that leaves the screen holds the router and not this, so it does not reach into
    // the screen it is navigating away from.
    AppRouter* router = &servicios_.router;
    cabecera_ =
        new CabeceraDeFicha(AccionesDeCabecera{
                                .volver = [router] { router->go(QStringLiteral("/historia")); },
                                .pdf = [this] { pdf(); },
                                .nuevaConsulta = [this] { nuevaConsulta(); },
                                .nuevaReceta = [this] { nuevaReceta(); },
                                .menu = [this](const QString& valor) { alMenu(valor); },
                                .conChat =
                                    [this] {
                                        // Worked out when the header asks, not here, as no file
                                        // has been read yet. It needs the agenda service, a
                                        // contact that is not blank and a user allowed to open
                                        // chats.
                                        return servicios_.agenda && ficha_ && ficha_->contacto &&
                                               !ficha_->contacto->trimmed().isEmpty() &&
                                               puedeAbrirChats(servicios_.auth);
                                    },
                            },
                            archivo_);
    partes->addWidget(cabecera_);
    franja_ = new FranjaDeAlergias({}, QString(), archivo_);
    partes->addWidget(franja_);

    falta_ = new QFrame(archivo_);
    falta_->setObjectName(QStringLiteral("ficha-falta-msp"));
    falta_->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* filaDeFalta = new QHBoxLayout(falta_);
    filaDeFalta->setContentsMargins(14, 8, 8, 8);
    filaDeFalta->setSpacing(10);
    auto* tarjeta = new QLabel(falta_);
    tarjeta->setPixmap(icono(Icono::etiqueta, QColor(AppColors::kAmbar)).pixmap(20, 20));
    faltaTexto_ = rotulo(QString(), falta_);
    faltaTexto_->setObjectName(QStringLiteral("ficha-falta-msp-texto"));
    auto* completar = new QPushButton(QStringLiteral("Completar"), falta_);
    completar->setObjectName(QStringLiteral("ficha-completar"));
    completar->setProperty("variante", QStringLiteral("text"));
    connect(completar, &QPushButton::clicked, this, [this] { completarPaciente(); });
    filaDeFalta->addWidget(tarjeta);
    filaDeFalta->addWidget(faltaTexto_, 1);
    filaDeFalta->addWidget(completar);
    // Hidden until pintar finds something missing in a file that has been read.
    falta_->hide();
    partes->addWidget(falta_);

    barra_ = barraDePestanasAlInicio(QStringLiteral("ficha-pestanas"), partes);
    // The tabs are built on demand through construirPestana, which receives an index and looks it
    // up in puestas_; the two lists must therefore stay in the same order.
    contenido_ = new ContenidoDePestanas(
        barra_, partes, [this](int indice) { return construirPestana(indice); }, this);
    columna_->addWidget(archivo_, 1);
    archivo_->hide();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new ContentContainer(cuerpo, 1100, this));
    // After the first frame, so the screen shows before the read starts.
    QTimer::singleShot(0, this, [this] { cargar(); });
}

FichaClinica::~FichaClinica() = default;

QWidget* FichaClinica::contenido() const {
    return contenido_->contenido();
}

// Reads the file and redraws, both for the first load and after a write. A failed read is kept in
// fallo_ and shown in place of the file; ficha_ keeps the earlier one, so callers cannot take a
// non-null ficha_ as proof that the last load worked.
QCoro::Task<void> FichaClinica::cargar() {
    const QPointer<FichaClinica> vivo(this);
    // Numbers the loads to tell answers apart. If load 1 is still waiting when load 2 starts,
    // cargas_ is 2; when 1 answers its number no longer matches and its result is dropped,
    // whichever of the two arrives first.
    const int numero = ++cargas_;
    cargando_ = true;
    fallo_.reset();
    // Drawn before the wait to clear an earlier error and show the spinner. On a reload with a
    // file in hand the file stays on view instead.
    pintar();
    // The outcome is held in locals until the check after the try, so a late answer or a late
    // error changes nothing in the screen.
    std::unique_ptr<HcFicha> leida;
    std::unique_ptr<ApiException> fallo;
    try {
        // A local of the coroutine, which stays valid during the wait even if the screen and its
        // member are destroyed.
        const QString id = pacienteId_;
        HcFicha respuesta = co_await servicios_.historia.ficha(id);
        leida = std::make_unique<HcFicha>(std::move(respuesta));
    } catch (const ApiException& e) {
        fallo = std::make_unique<ApiException>(e);
    }
    // A newer load is under way or done: its answer is the one to show.
    if (!vivo || numero != cargas_) {
        co_return;
    }
    cargando_ = false;
    if (leida) {
        ficha_ = std::move(leida);
        // Counts the files received and moves on success alone. ponerPestanas compares it with
        // enPestana_ to know whether the tabs show an older file.
        ++recibidas_;
    }
    fallo_ = std::move(fallo);
    pintar();
    // The failure is tested as well as the file, because after a failed reload ficha_ still holds
    // the previous one.
    if (ficha_ && !fallo_ && consultaId_ && !consultaAbierta_) {
        // Tried once, whatever later loads bring.
        consultaAbierta_ = true;
        // The flag is already set when abrir runs, so the reload that may follow the editor does
        // not open the same consultation again. An id that is not in the file opens nothing.
        if (std::optional<HcConsulta> consulta = consultaDe(*ficha_, *consultaId_)) {
            co_await abrir(std::move(*consulta));
        }
    }
}

// Draws one of three states from cargando_, fallo_ and ficha_: the error, which wins even if an
// older file is held; nothing but the spinner while there is no file; or the file itself.
void FichaClinica::pintar() {
    // The error view of the previous drawing goes first, so retrying does not stack a second one
    // in the column.
    if (enLugar_) {
        columna_->removeWidget(enLugar_);
        retirar(enLugar_);
    }
    // The spinner belongs to the first load. Once a file is held, reloads happen behind it without
    // hiding what the user is reading.
    giro_->setVisible(cargando_ && !ficha_ && !fallo_);
    if (fallo_) {
        archivo_->hide();
        enLugar_ = sinAcceso();
        columna_->addWidget(enLugar_, 1);
        enLugar_->show();
        return;
    }
    if (!ficha_) {
        archivo_->hide();
        return;
    }
    // Rebuilt in place: the header, strip and banner take the new file, nothing already built is
    // made anew.
    cabecera_->poner(*ficha_, servicios_.reloj.ahora());
    franja_->poner(ficha_->alergiasActivas(), ficha_->alergiasEstado);
    const std::optional<QString> aviso = avisoDeIdentificacion(ficha_->falta);
    faltaTexto_->setText(aviso.value_or(QString()));
    falta_->setVisible(aviso.has_value());
    // Called after the checks above because it reads *ficha_ without testing it.
    ponerPestanas();
    archivo_->show();
}

// Brings the tab bar in line with the file. It keeps the chosen tab and, if the set of tabs is
// unchanged, the scroll position of its list; ficha_ must not be null.
void FichaClinica::ponerPestanas() {
    QList<Pestana> pestanas{{QStringLiteral("resumen"), QStringLiteral("Resumen")},
                            {QStringLiteral("consultas"), QStringLiteral("Consultas")}};
    if (conCrecimiento(*ficha_)) {
        pestanas << Pestana{QStringLiteral("crecimiento"), QStringLiteral("Crecimiento")};
    }
    pestanas << Pestana{QStringLiteral("antecedentes"), QStringLiteral("Antecedentes y exámenes")}
             << Pestana{QStringLiteral("documentos"), QStringLiteral("Documentos")};
    // Compares the tabs by their value and ignores titles. The form of std::equal with both ends
    // returns false for lists of different length instead of reading past the shorter one.
    const auto iguales = [](const QList<Pestana>& a, const QList<Pestana>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Pestana& x, const Pestana& y) { return x.valor == y.valor; });
    };
    const bool mismas = iguales(pestanas, puestas_);
    // Leaves the view alone when it already draws this file. With recibidas_ and enPestana_ both
    // at 3, the redraw at the start of a reload returns here; once the answer makes recibidas_ 4,
    // the tab is rebuilt.
    if (mismas && enPestana_ == recibidas_) {
        return;
    }
    // The tab in view stays chosen when the set changes (growth comes or goes), and is built
    // again from the new file; a reload keeps the place in its list.
    const int antes = barra_->currentIndex();
    // Remembered by value because the index shifts with the growth tab: "documentos" is at 3
    // without it and at 4 with it. Before the first file puestas_ is empty and so is the choice.
    const QString elegida =
        antes >= 0 && antes < puestas_.size() ? puestas_[antes].valor : QString();
    // Read before poner builds the new view, while the old list still exists. If the set of tabs
    // changed, the position is not kept.
    QScrollBar* barraAntes = mismas ? barraDeLaLista(contenido()) : nullptr;
    const int desplazado = barraAntes ? barraAntes->value() : 0;
    // Must be set before poner, since construirPestana finds the tab to build by its index in
    // puestas_.
    puestas_ = pestanas;
    QList<Opcion> opciones;
    // Stays 0, the summary, when the tab that was chosen no longer exists, as when a corrected
    // birth date removes the growth tab.
    int actual = 0;
    for (int i = 0; i < pestanas.size(); ++i) {
        opciones << Opcion{pestanas[i].valor, pestanas[i].titulo,
                           QStringLiteral("pestana-") + pestanas[i].valor};
        if (pestanas[i].valor == elegida) {
            actual = i;
        }
    }
    enPestana_ = recibidas_;
    contenido_->poner(opciones, actual);
    // A scroll bar limits its value to its current range, so setting it before the layout would
    // lose the place. The bar is also the timer's context: if it is destroyed first, the call is
    // dropped. At position 0 there is nothing to restore.
    if (QScrollBar* barra = desplazado > 0 ? barraDeLaLista(contenido()) : nullptr) {
        // Once the new list is laid out and as tall as before.
        QTimer::singleShot(0, barra, [barra, desplazado] { barra->setValue(desplazado); });
    }
}

// Makes the view of one tab from the file held now. An index out of range or a missing file gives
// an empty widget rather than null, so the caller gets something to place in either case.
QWidget* FichaClinica::construirPestana(int indice) {
    if (indice < 0 || indice >= puestas_.size() || !ficha_) {
        return new QWidget;
    }
    const QString& valor = puestas_[indice].valor;
    if (valor == u"resumen") {
        return new ResumenDeFicha(*ficha_, accionesDeListas());
    }
    if (valor == u"consultas") {
        // Without a signed-in user an empty id is passed, so the list is built all the same.
        const std::optional<AdminUser> usuario = servicios_.auth.user();
        return new ConsultasDeFicha(
            *ficha_, [this](const HcConsulta& consulta) { abrir(consulta); },
            usuario ? usuario->id : QString(), [this](const QString& consulta) { pdf(consulta); });
    }
    if (valor == u"antecedentes") {
        // The parts draw the file held when they are chosen: a reload builds them again.
        const auto antecedentes = [this] {
            return new AntecedentesDeFicha(*ficha_, accionesDeListas());
        };
        const auto examenes = [this] {
            return new ExamenesTab(*ficha_, servicios_.historia, escritos(), servicios_.reloj);
        };
        const auto vacunas = [this] {
            return new VacunasTab(*ficha_, servicios_.historia, escritos(), servicios_.reloj);
        };
        // The chosen part is remembered in partes_, which belongs to the screen, because each
        // reload makes a new ConPartes. This tab and the documents tab share that map under
        // different keys.
        return new ConPartes(QStringLiteral("antecedentes"),
                             {{QStringLiteral("Antecedentes"), antecedentes},
                              {QStringLiteral("Exámenes"), examenes},
                              {QStringLiteral("Vacunas"), vacunas}},
                             &partes_);
    }
    if (valor == u"documentos") {
        const auto archivos = [this] {
            return new DocumentosTab(*ficha_, servicios_.historia, escritos(), servicios_.reloj,
                                     servicios_.selector);
        };
        const auto recetas = [this] {
            return new RecetasTab(
                *ficha_, [this] { nuevaReceta(); },
                [this](const HcRecetaResumen& receta) { abrirReceta(receta.id); });
        };
        const auto certificados = [this] {
            return new CertificadosTab(
                *ficha_, [this](const QString& tipo) { nuevoCertificado(tipo); },
                [this](const HcCertificadoResumen& certificado) {
                    abrirCertificado(certificado.id);
                });
        };
        return new ConPartes(QStringLiteral("documentos"),
                             {{QStringLiteral("Recetas"), recetas},
                              {QStringLiteral("Certificados"), certificados},
                              {QStringLiteral("Archivos"), archivos}},
                             &partes_);
    }
    if (valor == u"crecimiento" && ficha_) {
        return new CrecimientoTab(*ficha_, servicios_.reloj);
    }
    // A value with no branch above gets an empty named widget, so adding a tab to ponerPestanas
    // without a view here leaves a blank tab instead of failing.
    return lugarPendiente(valor);
}

// Write callbacks for the tabs. They hold a guarded pointer instead of this, so one called after
// the screen has been destroyed does nothing. Both lead to hacer, and through it to a reload.
EscritosDeFicha FichaClinica::escritos() {
    const QPointer<FichaClinica> vivo(this);
    return EscritosDeFicha{
        .hacer =
            [vivo](EscritosDeFicha::Escrito escrito) {
                return hacerEnLaFicha(vivo, std::move(escrito));
            },
        .editar =
            [vivo](Json campos, EscritosDeFicha::EscritoDeCampos escrito) {
                return editarEnLaFicha(vivo, std::move(campos), std::move(escrito));
            },
    };
}

// Unlike the writes, abrir captures this directly, so it may be called only while the screen
// exists.
AccionesDeListas FichaClinica::accionesDeListas() {
    return AccionesDeListas{
        .historia = servicios_.historia,
        .escritos = escritos(),
        .abrir = [this](const HcConsulta& consulta) { abrir(consulta); },
    };
}

// Opens the consultation editor and reloads if it reports a change. The consultation comes by
// value and the patient data it needs is gathered before the wait, as a reload could replace
// ficha_ while the editor is open.
QCoro::Task<void> FichaClinica::abrir(HcConsulta consulta) {
    if (!ficha_) {
        co_return;
    }
    const QPointer<FichaClinica> vivo(this);
    // This reference is good only until the co_await below; nothing may read it afterwards, since
    // a reload would leave it dangling.
    const HcFicha& ficha = *ficha_;
    const std::optional<AdminUser> yo = servicios_.auth.user();
    // A consultation without an author, or no signed-in user, counts as not the user's own.
    const bool mia = consulta.autorId && yo && *consulta.autorId == yo->id;
    AperturaDeConsulta apertura{
        .datos = servicios_.historia,
        .reloj = servicios_.reloj,
        .selector = servicios_.selector,
        .candado = servicios_.candado,
        .preferencias = servicios_.preferencias,
        .consulta = std::move(consulta),
        .alergias = ficha.alergiasActivas(),
        .alergiasEstado = ficha.alergiasEstado,
        .completarPaciente = [vivo] { return completarEn(vivo); },
        .edad = ficha.edad ? std::optional<int>(int(*ficha.edad)) : std::nullopt,
        .esMia = mia,
        .fechaNacimiento = ficha.fechaNacimiento,
        .nombre = ficha.nombre,
        .pacienteId = ficha.id,
        .sexo = ficha.sexo,
    };
    const bool cambio = co_await abrirConsulta(this, std::move(apertura));
    if (vivo && cambio) {
        co_await vivo->cargar();
    }
}

// Resumes the user's open draft if the file has one, and otherwise creates a consultation, reloads
// and opens it. The draft is looked for in the file already held, so no request is made to find
// it.
QCoro::Task<void> FichaClinica::nuevaConsulta() {
    const QPointer<FichaClinica> vivo(this);
    if (ficha_) {
        if (std::optional<HcConsulta> borrador = borradorPropio(*ficha_, servicios_.auth.user())) {
            co_await abrir(std::move(*borrador));
            co_return;
        }
    }
    QString id;
    try {
        // The id and the name are copied into the coroutine so that they last through the request
        // even if the screen does not.
        const QString pacienteId = pacienteId_;
        const std::optional<QString> nombre =
            ficha_ ? std::optional<QString>(ficha_->nombre) : std::nullopt;
        id = co_await servicios_.historia.nuevaConsulta(pacienteId, nombre);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    // Creating gives back just an id, and the editor needs the whole consultation, so the file is
    // read again to find it.
    co_await cargar();
    if (!vivo || !ficha_) {
        co_return;
    }
    // If the reload failed and an older file is still held, the new id is not in it and no editor
    // opens; the error view is what the user sees.
    if (std::optional<HcConsulta> consulta = consultaDe(*ficha_, id)) {
        co_await abrir(std::move(*consulta));
    }
}

// Builds the view for a failed load, and reads *fallo_ without a check, so it must be called with
// a failure in place, as pintar does. A missing second factor leads to the settings, where a retry
// would not help; any other failure offers one through cargar.
QWidget* FichaClinica::sinAcceso() {
    if (fichaPideSegundoFactor(*fallo_)) {
        AppRouter* router = &servicios_.router;
        auto* vacio = new EmptyState(
            Icono::candado, QStringLiteral("Falta la verificación en dos pasos"), fallo_->message(),
            QStringLiteral("Ir a Ajustes"), [router] { router->go(QStringLiteral("/settings")); });
        vacio->setObjectName(QStringLiteral("ficha-falta-segundo-factor"));
        return vacio;
    }
    auto* error = new ErrorState(fallo_->message(), [this] { cargar(); });
    error->setObjectName(QStringLiteral("ficha-error"));
    return error;
}

// Routes the header's menu by value. An unknown value does nothing, and neither does "whatsapp"
// without an agenda. The coroutines started here are not awaited: they run on by themselves and
// report their own API errors.
void FichaClinica::alMenu(const QString& valor) {
    if (valor == u"whatsapp" && servicios_.agenda) {
        escribirPorWhatsApp(this, *servicios_.agenda, servicios_.router, pacienteId_);
    } else if (valor == u"identificacion") {
        completarPaciente();
    } else if (valor == u"cambios") {
        verCambios();
    } else if (valor == u"accesos") {
        verAccesos();
    } else if (valor == u"nacimiento") {
        fechaDeNacimiento();
    }
}

// The common path of a write: run it, then reload. If it fails with an ApiException the message is
// shown and there is no reload, so the view stays as it was; other exceptions pass on to the
// caller.
QCoro::Task<void> FichaClinica::hacer(std::function<QCoro::Task<void>()> escrito) {
    const QPointer<FichaClinica> vivo(this);
    try {
        // escrito is a by-value parameter, so what it captured lives in this coroutine until the
        // write has finished.
        co_await escrito();
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (vivo) {
        co_await cargar();
    }
}

// A write that must state why it changes something. The reason is asked for first, and closing
// that dialog without giving one leaves everything unwritten.
QCoro::Task<void> FichaClinica::editar(std::function<QCoro::Task<void>(QString motivo)> escrito) {
    const QPointer<FichaClinica> vivo(this);
    const std::optional<QString> motivo = co_await pedirMotivoCambio(this);
    if (!vivo || !motivo) {
        co_return;
    }
    // Kept in a named variable instead of being written inside the co_await, for the reason noted
    // in nuevaReceta.
    std::function<QCoro::Task<void>()> conMotivo = [escrito, m = *motivo] {
        return escrito(m);
    };
    co_await hacer(std::move(conMotivo));
}

// True means the dialog saved, not that the reload after it worked, because cargar keeps its
// failure in fallo_ and does not throw. An editor that calls this through completarEn gets its
// answer once that reload is over.
QCoro::Task<bool> FichaClinica::completarPaciente() {
    if (!ficha_) {
        co_return false;
    }
    const QPointer<FichaClinica> vivo(this);
    // The dialog gets its own copy, since a reload could replace ficha_ while it is open.
    HcFicha ficha = *ficha_;
    const std::optional<bool> guardado = co_await editarIdentificacion(
        this, servicios_.historia, std::move(ficha), servicios_.reloj);
    // Closing the dialog without an answer is treated like saving nothing: no reload, and false.
    if (!vivo || !guardado.value_or(false)) {
        co_return false;
    }
    co_await cargar();
    co_return true;
}

// Sets or corrects the birth date. A first date is saved directly, while a correction also needs a
// reason; the save goes through hacer, so its errors and the reload are handled there.
QCoro::Task<void> FichaClinica::fechaDeNacimiento() {
    if (!ficha_) {
        co_return;
    }
    const QPointer<FichaClinica> vivo(this);
    const std::optional<QString> tenia = ficha_->fechaNacimiento;
    // The leading date, as the identification dialog reads it: a stored "…T05:00:00Z" is the
    // same day, not a correction.
    const std::optional<QDate> anterior = tenia ? leerFechaDeNacimiento(*tenia) : std::nullopt;
    // From 1900 to today in local time, so a future date cannot be picked. The calendar opens on
    // the stored date, or on 1 January 1990 when there is none that can be read.
    const RangoDeFechas rango{.primera = QDate(1900, 1, 1),
                              .inicial = anterior.value_or(QDate(1990, 1, 1)),
                              .ultima = servicios_.reloj.ahora().toLocalTime().date()};
    QString ayuda = QStringLiteral("Fecha de nacimiento");
    QString clave = QStringLiteral("ficha-nacimiento");
    const std::optional<QDate> dia =
        co_await elegirFecha(this, std::move(ayuda), rango, std::move(clave));
    if (!vivo || !dia) {
        co_return;
    }
    const QString texto = dia->toString(QStringLiteral("yyyy-MM-dd"));
    std::optional<QString> motivo;
    // With "2015-03-02T05:00:00Z" stored, picking 2 March 2015 asks for nothing and picking 3
    // March asks for the reason. A stored text that cannot be read as a date differs from any day,
    // so it asks too. Giving up the reason cancels the change.
    if (tenia && anterior != *dia) {
        motivo = co_await pedirMotivoCambio(this);
        if (!vivo || !motivo) {
            co_return;
        }
    }
    // The write holds the data source and a copy of the id, not this, so the request does not
    // depend on members of the screen.
    HistoriaRemoteDataSource* historia = &servicios_.historia;
    const QString id = pacienteId_;
    std::function<QCoro::Task<void>()> guardar = [historia, id, texto, motivo] {
        return historia->guardarFicha(id, HistoriaRemoteDataSource::DatosDeFicha{
                                              .cambiarFecha = true,
                                              .fechaNacimiento = texto,
                                              .motivoCambio = motivo,
                                          });
    };
    co_await hacer(std::move(guardar));
}

QCoro::Task<void> FichaClinica::verCambios() {
    QString id = pacienteId_;
    co_await verCambiosClinicos(this, servicios_.historia, std::move(id));
}

// Downloads the PDF of the whole history or of one consultation, signs the copy if asked, and
// shows it. The device's signature is looked up first because the dialog is told whether there is
// one to offer.
QCoro::Task<void> FichaClinica::pdf(std::optional<QString> consultaId) {
    const QPointer<FichaClinica> vivo(this);
    HistoriaRemoteDataSource& historia = servicios_.historia;
    QSettings* preferencias = servicios_.preferencias;
    std::optional<FirmaGuardada> firma = co_await firmaDeEsteAparato(historia, preferencias);
    // The file is checked as well as the screen, because the dialog that follows is given *ficha_.
    if (!vivo || !ficha_) {
        co_return;
    }
    const std::optional<EleccionPdf> eleccion =
        co_await elegirPdf(this, std::move(consultaId), *ficha_, firma.has_value());
    if (!vivo || !eleccion) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("Preparando el PDF…"), false, std::chrono::seconds(4));
    const bool deConsulta = eleccion->consultaId.has_value();
    // Signing needs both the user's choice and a signature on this device; with either one missing
    // the PDF is shown as downloaded.
    const bool firmarCopia = eleccion->firmarCopia && firma;
    // Failures inside the try are collected here, so that the progress message is taken down and
    // the error shown in one place after it.
    std::optional<QString> fallo;
    QByteArray bytes;
    QString nombre;
    try {
        const QString id = pacienteId_;
        HistoriaRemoteDataSource::PdfDeHistoria bajado =
            co_await historia.descargarPdf(id, eleccion->consultaId, eleccion->firmarCopia);
        bytes = std::move(bajado.bytes);
        nombre = std::move(bajado.nombre);
        if (firmarCopia) {
            CandadoProvider* candado = servicios_.candado;
            const QString queSeFirma = deConsulta
                                           ? QStringLiteral("la copia de la nota de consulta")
                                           : QStringLiteral("la copia de la historia clínica");
            const QString razon = deConsulta ? QStringLiteral("Copia fiel de la nota de consulta")
                                             : QStringLiteral("Copia fiel de la historia clínica");
            const Clock* reloj = &servicios_.reloj;
            const FirmaGuardada guardada = *firma;
            auto confirmar = [vivo, candado, guardada, queSeFirma] {
                return confirmarQuienFirma(vivo.data(), candado, guardada, queSeFirma);
            };
            auto firmar = [bytes, razon, reloj](const FirmanteDelAparato& firmante) {
                return firmarPdf(bytes, firmante, razon, SelloVisible::historia, *reloj);
            };
            const QDateTime ahora = reloj->ahora();
            std::optional<QByteArray> firmado = co_await firmarCopiaConLaDeEsteAparato(
                std::move(confirmar), guardada, std::move(firmar), ahora);
            // No result means signing ended without an exception and without a signed PDF. It is
            // treated as a failure, so the unsigned copy is not shown as if it were the signed
            // one.
            if (!firmado) {
                fallo = QStringLiteral("No se firmó la copia.");
            } else {
                bytes = std::move(*firmado);
                // "historia.pdf" becomes "historia-firmada.pdf". The comparison is case-sensitive:
                // "historia.PDF" keeps its ending and becomes "historia.PDF-firmada.pdf".
                if (nombre.endsWith(u".pdf"_qs)) {
                    nombre.chop(4);
                }
                nombre += u"-firmada.pdf"_qs;
            }
        }
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (...) {
        fallo = u"No se firmó la copia: "_qs + mensajeDeFirma(std::current_exception());
    }
    if (!vivo) {
        co_return;
    }
    // Takes down the progress message before the outcome, which may come well within its four
    // seconds.
    hideAppSnack(this);
    if (fallo) {
        showAppSnack(this, *fallo, true);
        co_return;
    }
    // Stands in when there is no file selector. It is declared before guardarArchivo, which is
    // built over a reference to it, so it is destroyed after it; both live until the viewer
    // closes.
    SinDialogosDeArchivo sinDialogos;
    GuardarArchivo guardarArchivo(servicios_.selector ? *servicios_.selector
                                                      : static_cast<FileSelector&>(sinDialogos));
    co_await verPdf(this, std::move(bytes), std::move(nombre), guardarArchivo);
}

// Fills the opening data shared by the prescription and certificate editors. As these are
// designated initialisers, both types must have these members, declared in this order.
template <class Apertura>
Apertura FichaClinica::aperturaDe(QString id) {
    const QPointer<FichaClinica> vivo(this);
    return Apertura{.datos = servicios_.historia,
                    .reloj = servicios_.reloj,
                    .id = std::move(id),
                    .completarPaciente = [vivo] { return completarEn(vivo); },
                    .selector = servicios_.selector,
                    .candado = servicios_.candado,
                    .preferencias = servicios_.preferencias};
}

// Finds the consultation a new document will hang from. The chooser has three answers: nothing,
// when the user gives up; an id, which is returned as it is; and an empty text, which asks for a
// new consultation to be created here. Nothing is returned on giving up or on an API error, and
// the error has already been shown.
QCoro::Task<std::optional<QString>> FichaClinica::consultaParaDocumento(
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir) {
    if (!ficha_) {
        co_return std::nullopt;
    }
    const QPointer<FichaClinica> vivo(this);
    // A reload meanwhile replaces the file: the chooser reads its own copy.
    const HcFicha ficha = *ficha_;
    const std::optional<QString> elegida = co_await elegir(this, ficha);
    if (!vivo || !elegida) {
        co_return std::nullopt;
    }
    if (!elegida->isEmpty()) {
        co_return elegida;
    }
    try {
        const QString pacienteId = pacienteId_;
        const QString nueva = co_await servicios_.historia.nuevaConsulta(pacienteId);
        co_return nueva;
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
    co_return std::nullopt;
}

// The shared path of new prescriptions and certificates: choose the consultation, create the
// document in it, open its editor, then reload. Giving up at the first step creates no document.
// An ApiException from creating or opening is shown and skips the reload.
QCoro::Task<void> FichaClinica::crearYAbrir(
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir,
    std::function<QCoro::Task<QString>(QString consulta)> crear,
    std::function<QCoro::Task<bool>(QString id)> abrir) {
    const QPointer<FichaClinica> vivo(this);
    const std::optional<QString> consulta = co_await consultaParaDocumento(std::move(elegir));
    if (!vivo || !consulta) {
        co_return;
    }
    try {
        QString deLaConsulta = *consulta;
        QString id = co_await crear(std::move(deLaConsulta));
        if (!vivo) {
            co_return;
        }
        // This is the parameter, which hides the member function of the same name. Its answer is
        // not used: the document already exists, so the reload is due whether or not the editor
        // changed anything.
        co_await abrir(std::move(id));
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (vivo) {
        co_await cargar();
    }
}

// Whether the user may prescribe is checked first, so someone who may not gets a notice before any
// consultation or prescription is created.
QCoro::Task<void> FichaClinica::nuevaReceta() {
    const QPointer<FichaClinica> vivo(this);
    HistoriaRemoteDataSource& historia = servicios_.historia;
    const bool puede = co_await puedoRecetar(historia);
    if (!vivo) {
        co_return;
    }
    if (!puede) {
        co_await avisoNoReceta(this);
        co_return;
    }
    // Named before they are awaited: a lambda built inside a co_await is destroyed twice.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir =
        [](QWidget* sobre, const HcFicha& ficha) {
            return elegirConsultaParaRecetar(sobre, ficha);
        };
    const QString pacienteId = pacienteId_;
    // Captures the data source and the patient's id, not the screen, so the request does not read
    // members of a screen that may go away while it waits.
    std::function<QCoro::Task<QString>(QString)> crear = [&historia, pacienteId](QString consulta) {
        return historia.nuevaReceta(pacienteId, std::move(consulta));
    };
    // Capturing this is allowed because crearYAbrir checks that the screen is alive just before
    // calling it. The leading :: picks the free function, which the member of the same name would
    // otherwise hide.
    std::function<QCoro::Task<bool>(QString)> abrirla = [this](QString id) {
        return ::abrirReceta(this, aperturaDe<AperturaDeReceta>(std::move(id)));
    };
    co_await crearYAbrir(std::move(elegir), std::move(crear), std::move(abrirla));
}

// Only "reposo" is restricted to those who can prescribe; other kinds go straight to the choice of
// consultation. The check comes before anything is created, and a refusal ends in a notice.
QCoro::Task<void> FichaClinica::nuevoCertificado(QString tipo) {
    const QPointer<FichaClinica> vivo(this);
    HistoriaRemoteDataSource& historia = servicios_.historia;
    if (tipo == u"reposo") {
        const bool puede = co_await puedoRecetar(historia);
        if (!vivo) {
            co_return;
        }
        if (!puede) {
            co_await avisarConTexto(this, QStringLiteral("El reposo no es de tu especialidad"),
                                    QStringLiteral("El certificado de reposo lo emiten médicos, "
                                                   "odontólogos y obstetrices. Tu especialidad "
                                                   "puede dar la constancia de atención."),
                                    QStringLiteral("Entendido"), QStringLiteral("aviso-reposo-no"));
            co_return;
        }
    }
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir =
        [](QWidget* sobre, const HcFicha& ficha) {
            return elegirConsultaParaCertificar(sobre, ficha);
        };
    const QString pacienteId = pacienteId_;
    std::function<QCoro::Task<QString>(QString)> crear = [&historia, pacienteId,
                                                          tipo](QString consulta) {
        return historia.nuevoCertificado(pacienteId, std::move(consulta), tipo);
    };
    std::function<QCoro::Task<bool>(QString)> abrirlo = [this](QString id) {
        return ::abrirCertificado(this, aperturaDe<AperturaDeCertificado>(std::move(id)));
    };
    co_await crearYAbrir(std::move(elegir), std::move(crear), std::move(abrirlo));
}

// Opens a prescription that already exists. Unlike crearYAbrir it reloads only when the editor
// reports a change, since just looking at one leaves the file as it was.
QCoro::Task<void> FichaClinica::abrirReceta(QString id) {
    const QPointer<FichaClinica> vivo(this);
    const bool cambio = co_await ::abrirReceta(this, aperturaDe<AperturaDeReceta>(std::move(id)));
    if (vivo && cambio) {
        co_await cargar();
    }
}

QCoro::Task<void> FichaClinica::abrirCertificado(QString id) {
    const QPointer<FichaClinica> vivo(this);
    const bool cambio =
        co_await ::abrirCertificado(this, aperturaDe<AperturaDeCertificado>(std::move(id)));
    if (vivo && cambio) {
        co_await cargar();
    }
}

// Lists who has opened the file, read anew each time and not kept in the screen. The sheet is
// built after the answer arrives, so a failed read shows a message and no empty sheet.
QCoro::Task<void> FichaClinica::verAccesos() {
    const QPointer<FichaClinica> vivo(this);
    std::vector<HcAcceso> accesos;
    try {
        const QString id = pacienteId_;
        std::vector<HcAcceso> leidos = co_await servicios_.historia.accesos(id);
        accesos = std::move(leidos);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    const AppTheme& tema = AppTheme::of(this);
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(24, 20, 24, 16);
    columna->setSpacing(12);
    columna->addWidget(
        tituloDeSeccion(QStringLiteral("Quién ha abierto esta historia"), contenido));
    auto* caja = new QScrollArea(contenido);
    caja->setObjectName(QStringLiteral("ficha-accesos-lista"));
    // The list scrolls inside a fixed box. Its 460 pixels and the 24 of margin on each side make
    // 508, which fits under the sheet's maximum of 540.
    caja->setFixedSize(460, 360);
    caja->setFrameShape(QFrame::NoFrame);
    caja->setWidgetResizable(true);
    auto* filas = new QWidget;
    auto* lista = new QVBoxLayout(filas);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(6);
    if (accesos.empty()) {
        QLabel* nadie = textoPlano(QStringLiteral("Nadie todavía."), filas);
        nadie->setObjectName(QStringLiteral("ficha-accesos-nadie"));
        nadie->setAlignment(Qt::AlignCenter);
        // The stretch factor lets the message fill the box, so it sits in the middle. That is why
        // the stretch added after the rows is skipped when there are none.
        lista->addWidget(nadie, 1);
    }
    for (const HcAcceso& acceso : accesos) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto* dibujo = new QLabel(filas);
        dibujo->setPixmap(
            icono(queHizo(acceso.accion).icono, tema.onSurfaceVariant).pixmap(20, 20));
        auto* textos = new QVBoxLayout;
        textos->setSpacing(0);
        QLabel* quien = textoPlano(acceso.usuario, filas);
        quien->setObjectName(QStringLiteral("ficha-acceso-usuario"));
        QLabel* que = rotulo(lineaDeAcceso(acceso), filas, "apagado");
        que->setObjectName(QStringLiteral("ficha-acceso-linea"));
        textos->addWidget(quien);
        textos->addWidget(que);
        fila->addWidget(dibujo, 0, Qt::AlignTop);
        fila->addLayout(textos, 1);
        lista->addLayout(fila);
    }
    if (!accesos.empty()) {
        // Takes up the space left over, which keeps a few rows together at the top instead of
        // spreading them over the height of the box.
        lista->addStretch();
    }
    // Given to the scroll area once its layout is in place, as Qt asks; from here on the scroll
    // area owns it.
    caja->setWidget(filas);
    columna->addWidget(caja);
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), contenido);
    cerrar->setObjectName(QStringLiteral("ficha-accesos-cerrar"));
    cerrar->setProperty("variante", QStringLiteral("text"));
    pie->addWidget(cerrar);
    columna->addLayout(pie);
    auto* hoja = new AppSheet(this, contenido, SheetOptions{.maxWidth = 540, .fitContent = true});
    hoja->setObjectName(QStringLiteral("ficha-accesos"));
    connect(cerrar, &QPushButton::clicked, hoja, &QDialog::accept);
    co_await hoja->abrir();
}
