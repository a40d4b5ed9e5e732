/*
 * Runs the common life of an editor for an HcReceta or an HcCertificado, leaving the record itself
 * and its server calls to the derived class through virtual methods. The derived class builds the
 * page with armarPagina and then calls empezar, which starts reading the document and the
 * signature side by side. Typed changes go through cambiado to guardado_, which sends them back
 * through enviar with the revision that leerEn keeps current. Uploading, annulling, signing and
 * completing the patient set cambios_ and reload with cargar(false), so text being typed survives.
 * Code that touches the editor after a co_await first checks a QPointer, because the widget may be
 * destroyed while the coroutine is suspended.
 */
#include "presentation/screens/historia/editor_de_documento.h"

#include "core/archivos/elegir_archivo.h"
#include "core/errors/api_exception.h"
#include "core/firma/firma_guardada.h"
#include "core/utils/clock.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/lectura_clinica.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// The answer of a signing step whose editor is gone.
QCoro::Task<bool> sinEditorQueConfirme() {
    co_return false;
}

}  // namespace

// The comparison is exact, so a type with parameters or in capitals also ends up as "jpg".
QString extensionDeMime(const QString& mime) {
    if (mime == u"application/pdf") {
        return QStringLiteral("pdf");
    }
    if (mime == u"image/png") {
        return QStringLiteral("png");
    }
    if (mime == u"image/webp") {
        return QStringLiteral("webp");
    }
    return QStringLiteral("jpg");
}

// PDF is tested before `electronica` because both kinds of copy accept it; the photo types below
// are reached only by a copy that is not electronic. The match is case-sensitive, so "PDF" gives
// none.
std::optional<QString> tipoDeSubida(const QString& extension, bool electronica) {
    if (extension == u"pdf") {
        return QStringLiteral("application/pdf");
    }
    if (electronica) {
        return std::nullopt;
    }
    if (extension == u"jpg" || extension == u"jpeg") {
        return QStringLiteral("image/jpeg");
    }
    if (extension == u"png") {
        return QStringLiteral("image/png");
    }
    if (extension == u"webp") {
        return QStringLiteral("image/webp");
    }
    return std::nullopt;
}

std::optional<QString> errorDeSubida(const QString& extension, qint64 bytes, bool electronica) {
    if (!tipoDeSubida(extension, electronica)) {
        return electronica ? QStringLiteral("Sube el PDF que te dejó FirmaEC.")
                           : QStringLiteral("Solo PDF o fotos (JPG, PNG o WEBP).");
    }
    // The limit itself passes: 15,728,640 bytes go up and 15,728,641 do not. An empty file is not
    // refused here.
    if (bytes > kMaximoDeSubida) {
        return QStringLiteral("El archivo pasa de 15 MB.");
    }
    return std::nullopt;
}

EditorDeDocumento::EditorDeDocumento(AperturaDeDocumento apertura, QString prefijo,
                                     std::chrono::milliseconds espera, QWidget* parent)
    : QWidget(parent),
      datos_(apertura.datos),
      reloj_(apertura.reloj),
      id_(std::move(apertura.id)),
      completarPaciente_(std::move(apertura.completarPaciente)),
      selector_(apertura.selector),
      candado_(apertura.candado),
      preferencias_(apertura.preferencias),
      prefijo_(std::move(prefijo)) {
    setObjectName(prefijo_ + u"-editor"_qs);
    // Both callbacks reach methods that are pure virtual in this class, so they may run only once
    // the derived constructor has taken over. The QObject parent ties the saver's lifetime to the
    // editor.
    guardado_ = new GuardadoDeBorrador(
        reloj_, espera, 1, [this](qint64 revision) { return enviar(revision); }, this);
    seguirGuardado(this, guardado_, [this] { redibujar(); });
}

EditorDeDocumento::~EditorDeDocumento() = default;

// Must run before anything that uses pila_ or carga_, such as mostrarCarga, ponerTitulo and
// empezar. Call it once, since it installs the widget's own layout.
QVBoxLayout* EditorDeDocumento::armarPagina(QWidget* barra, QWidget* cuerpo, int ancho) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(barra);

    pila_ = new QStackedWidget(this);
    carga_ = new QWidget(pila_);
    // ponerEnLugar swaps the loading view through this layout, so carga_ needs a box layout from
    // the start.
    auto* capaDeCarga = new QVBoxLayout(carga_);
    capaDeCarga->setContentsMargins(0, 0, 0, 0);
    pila_->addWidget(carga_);
    auto* desplazable = new QScrollArea(pila_);
    desplazable->setObjectName(prefijo_ + u"-cuerpo"_qs);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(new ContentContainer(cuerpo, ancho));
    // Added second, so the body is page 1 of the stack; ponerTitulo selects it by that index.
    pila_->addWidget(desplazable);
    raiz->addWidget(pila_, 1);
    return raiz;
}

// Neither read is awaited, so either may finish first; leerFirma handles both orders.
void EditorDeDocumento::empezar() {
    mostrarCarga(std::nullopt);
    redibujar();
    cargar(true);
    leerFirma();
}

// When the signature arrives after the document, it is drawn here through ponerFirma. When it
// arrives first, it only waits in firma_, because there is no document to draw it on yet.
QCoro::Task<void> EditorDeDocumento::leerFirma() {
    const QPointer<EditorDeDocumento> vivo(this);
    HistoriaRemoteDataSource& datos = datos_;
    QSettings* preferencias = preferencias_;
    std::optional<FirmaGuardada> leida = co_await firmaDeEsteAparato(datos, preferencias);
    if (!vivo) {
        co_return;
    }
    // Set even when no signature was found, so that "read, none here" differs from "not read yet".
    firmaLeida_ = true;
    if (leida) {
        firma_ = std::make_shared<const FirmaGuardada>(std::move(*leida));
        if (conDocumento()) {
            ponerFirma();
        }
    }
}

void EditorDeDocumento::mostrarCarga(const std::optional<QString>& error) {
    QWidget* nueva = nullptr;
    if (error) {
        nueva = vistaDeFallo(*error);
        nueva->setObjectName(prefijo_ + u"-error-de-carga"_qs);
    } else {
        nueva = cargandoCentrado(prefijo_ + u"-cargando"_qs, carga_);
    }
    // The previous loading or failure view is replaced, so repeated calls do not pile up views in
    // carga_.
    ponerEnLugar(carga_, nueva);
    pila_->setCurrentWidget(carga_);
}

// Failures become text instead of exceptions: the server's own message for an ApiException,
// `sinLeer` for other standard exceptions. `destino` refers to a member of the editor, so it is
// touched only after the check that the editor still lives.
template <class Documento>
QCoro::Task<bool> EditorDeDocumento::leerEn(std::optional<Documento>& destino,
                                            QCoro::Task<Documento> lectura, QString sinLeer,
                                            bool rellenar) {
    const QPointer<EditorDeDocumento> vivo(this);
    std::optional<Documento> leido;
    std::optional<QString> fallo;
    try {
        leido = co_await lectura;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception&) {
        fallo = sinLeer;
    }
    if (!vivo) {
        co_return false;
    }
    if (!leido) {
        // A failed reload leaves the document shown.
        if (!destino) {
            // `fallo` is set here, because `leido` stays empty only when one of the handlers above
            // ran. Without a value, mostrarCarga would show progress instead of the failure.
            mostrarCarga(fallo);
        }
        co_return false;
    }
    // The missing items and the revision are taken before `leido` is moved into `destino`.
    falta_ = leido->falta;
    // A refilled form starts the saver over from the loaded revision. Otherwise only the revision
    // is adopted, so text not yet saved still counts as pending and is sent against the current
    // revision.
    if (rellenar) {
        guardado_->reiniciar(leido->revision);
    } else {
        guardado_->tomarRevision(leido->revision);
    }
    destino = std::move(leido);
    co_return true;
}

// The template's body lives in this source file, so the editors link only against the
// instantiations listed here. A new document type needs its own, here and for tomarEmitido.
template QCoro::Task<bool> EditorDeDocumento::leerEn<HcReceta>(std::optional<HcReceta>&,
                                                               QCoro::Task<HcReceta>, QString,
                                                               bool);
template QCoro::Task<bool> EditorDeDocumento::leerEn<HcCertificado>(std::optional<HcCertificado>&,
                                                                    QCoro::Task<HcCertificado>,
                                                                    QString, bool);

void EditorDeDocumento::ponerTitulo(const TextosPorClave& paciente, const QString& sinNombre) {
    pila_->setCurrentIndex(1);
    // A name made only of spaces counts as missing and gives way to `sinNombre`.
    const QString nombre = paciente.valor(u"nombre").value_or(QString()).trimmed();
    titulo_->setTexto(nombre.isEmpty() ? sinNombre : nombre);
}

// The form is kept only if it exists and its mode still matches. formulario_ is a QPointer, so it
// turns null when the form is destroyed and the next call builds again. For a read-only document
// without a form, this returns true on each call and builds nothing, leaving the caller to draw
// that view.
bool EditorDeDocumento::rehacerFormulario() {
    if (editable() == conFormulario_ && formulario_) {
        return false;
    }
    // A document that is no longer an editable draft must not receive an autosave still waiting
    // from before.
    if (!editable()) {
        guardado_->cancelarEspera();
    }
    conFormulario_ = editable();
    if (conFormulario_) {
        construirFormulario();
    }
    return true;
}

QWidget* EditorDeDocumento::lugarEn(QVBoxLayout* columna) {
    auto* lugar = new QWidget(columna->parentWidget());
    auto* dentro = new QVBoxLayout(lugar);
    dentro->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(lugar);
    return lugar;
}

// A place holds at most one piece, at index 0 of its layout. The cast is unchecked, so `lugar`
// must have a box layout, as lugarEn and armarPagina give it. Returns the piece now in place, or
// null after emptying it.
QWidget* EditorDeDocumento::ponerEnLugar(QWidget* lugar, QWidget* pieza) {
    auto* capa = static_cast<QBoxLayout*>(lugar->layout());
    QWidget* anterior = capa->count() > 0 ? capa->itemAt(0)->widget() : nullptr;
    if (!pieza) {
        if (anterior) {
            retirar(anterior);
        }
        return nullptr;
    }
    return reemplazarPieza(capa, anterior, pieza);
}

CampoConError EditorDeDocumento::campoDeCiudad(const QString& clave,
                                               const std::optional<QString>& ciudad,
                                               QWidget* parent) {
    const CampoConError campo = campoConError(QStringLiteral("Ciudad *"), clave, 240, {}, parent);
    ciudad_ = campo.linea;
    errorCiudad_ = campo.error;
    // textEdited fires for the user's typing and not for setText, so filling in the loaded city
    // does not mark the draft as changed.
    ciudad_->setText(ciudad.value_or(QString()));
    connect(ciudad_, &QLineEdit::textEdited, this, [this] { cambiado(); });
    return campo;
}

std::function<QCoro::Task<std::vector<HcDiagnostico>>(QString buscado)>
EditorDeDocumento::buscarCie10() {
    // The search captures the data source rather than the editor, so a list may keep it after the
    // editor is gone, as long as the data source lives.
    HistoriaRemoteDataSource* datos = &datos_;
    return [datos](QString buscado) {
        return datos->cie10(std::move(buscado));
    };
}

// The saver may still hold an old error after the document stops being editable; that one is not
// reported.
bool EditorDeDocumento::conErrorDeGuardado() const {
    return editable() && guardado_->estado() == EstadoDeGuardado::error;
}

void EditorDeDocumento::ponerEstado(const QString& linea) {
    ponerLineaDeEstado(estado_, linea, conErrorDeGuardado());
}

void EditorDeDocumento::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    redibujar();
}

// Edits reported while the document is read-only are dropped, so they never start a save.
void EditorDeDocumento::cambiado() {
    if (!editable()) {
        return;
    }
    guardado_->editado();
}

// Also false until leerFirma has finished, so a document issued before then is not signed
// automatically.
bool EditorDeDocumento::firmaSola() const {
    return firma_ && firma_->automatica;
}

// Actions left unset are not offered. The choice is made when the actions are built: those built
// before the signature is read lack signing here, and have to be built again once firma_ is set.
AccionesDeFirma EditorDeDocumento::accionesDeFirma(bool subible) {
    AccionesDeFirma acciones{.alBajar = [this](bool firmada) {
        bajar(firmada);
    }};
    if (subible) {
        acciones.alSubir = [this](bool electronica) {
            subir(electronica);
        };
        if (firma_) {
            acciones.alFirmarAqui = [this] {
                firmarAqui();
            };
        }
    }
    return acciones;
}

HojaDeDialogo EditorDeDocumento::hojaDeLoQueFalta(const QString& titulo) const {
    QStringList lineas;
    // Only the texts are listed, in the order of falta_; the keys are not shown.
    for (const auto& [clave, texto] : falta_) {
        lineas << u"•  "_qs + texto;
    }
    HojaDeDialogo h = hojaDeDialogo(titulo);
    QLabel* texto = rotulo(lineas.join(u'\n'), h.raiz);
    texto->setObjectName(prefijo_ + u"-lo-que-falta-texto"_qs);
    h.columna->addWidget(texto);
    return h;
}

QCoro::Task<bool> EditorDeDocumento::guardar() {
    // With nothing editable there is nothing to lose, so this counts as saved.
    if (!editable()) {
        co_return true;
    }
    const bool guardado = co_await guardado_->guardar();
    co_return guardado;
}

// Three answers: none while an editable draft is not fully saved, which means the page may not
// simply close; otherwise true or false, the page's result, telling whether something changed.
std::optional<bool> EditorDeDocumento::puedeCerrar() const {
    if (editable() && guardado_->estado() != EstadoDeGuardado::guardado) {
        return std::nullopt;
    }
    return cambios_;
}

QCoro::Task<void> EditorDeDocumento::salir() {
    const QPointer<EditorDeDocumento> vivo(this);
    // Read when asked rather than copied now, so a change made while leaving still counts. Once
    // the editor is gone the answer is false.
    std::function<bool()> cambios = [vivo] {
        return vivo && vivo->cambios_;
    };
    QString clave = prefijo_ + u"-salir"_qs;
    const bool editable = this->editable();
    co_await salirDelBorrador(this, guardado_, editable, std::move(cambios), std::move(clave));
}

QCoro::Task<void> EditorDeDocumento::completarPaciente() {
    if (!completarPaciente_) {
        co_return;
    }
    const QPointer<EditorDeDocumento> vivo(this);
    // Copied to the coroutine's frame, because the member would be destroyed with the editor while
    // the form is still open.
    const auto completar = completarPaciente_;
    const bool completado = co_await completar();
    if (vivo && completado) {
        cambios_ = true;
        co_await cargar(false);
    }
}

QCoro::Task<void> EditorDeDocumento::misDatos() {
    const QPointer<EditorDeDocumento> vivo(this);
    HistoriaRemoteDataSource& datos = datos_;
    const bool guardados = co_await pedirMisDatosDeReceta(this, datos);
    if (vivo && guardados) {
        co_await cargar(false);
    }
}

// Every way out frees the busy state if the editor is still alive: an exception, an issue that did
// not happen, automatic signing, and the plain notice. An exception is passed on to the caller
// after that.
QCoro::Task<void> EditorDeDocumento::emitirDocumento(
    Pregunta pregunta, std::function<void(TextosPorClave falta)> conFaltas,
    std::function<bool()> mio, std::function<QString()> aviso) {
    const QPointer<EditorDeDocumento> vivo(this);
    EmisionDeBorrador emision{
        .pregunta = std::move(pregunta),
        .guardar = [this] { return guardar(); },
        .faltaAlgo = [this] { return !falta_.vacio(); },
        .verLoQueFalta = [this] { return verLoQueFalta(); },
        .emitir = [this] { return enviarEmision(); },
        .conFaltas = std::move(conFaltas),
    };
    bool emitido = false;
    try {
        emitido = co_await emitirBorrador(this, std::move(emision));
    } catch (...) {
        if (vivo) {
            ponerOcupado(false);
        }
        throw;
    }
    if (!vivo) {
        co_return;
    }
    if (!emitido) {
        ponerOcupado(false);
        co_return;
    }
    // The notice is skipped on this path, since signing follows at once and `alEmitir` tells
    // firmarAqui that it comes right after the issue.
    if (firmaSola() && mio()) {
        co_await firmarAqui(true);
        if (vivo) {
            ponerOcupado(false);
        }
        co_return;
    }
    showAppSnack(this, aviso());
    ponerOcupado(false);
}

// The await stands outside any handler, so a refusal reaches the caller with `destino`, falta_ and
// cambios_ untouched.
template <class Documento>
QCoro::Task<bool> EditorDeDocumento::tomarEmitido(std::optional<Documento>& destino,
                                                  QCoro::Task<Documento> emision) {
    const QPointer<EditorDeDocumento> vivo(this);
    Documento emitido = co_await emision;
    if (!vivo) {
        co_return false;
    }
    destino = std::move(emitido);
    falta_ = TextosPorClave();
    cambios_ = true;
    co_return true;
}

template QCoro::Task<bool> EditorDeDocumento::tomarEmitido<HcReceta>(std::optional<HcReceta>&,
                                                                     QCoro::Task<HcReceta>);
template QCoro::Task<bool> EditorDeDocumento::tomarEmitido<HcCertificado>(
    std::optional<HcCertificado>&, QCoro::Task<HcCertificado>);

QCoro::Task<void> EditorDeDocumento::anularDocumento(AnulacionDeDocumento anulacion) {
    const QPointer<EditorDeDocumento> vivo(this);
    const bool anulado = co_await descartarOAnular(this, guardado_, std::move(anulacion));
    // Declining leaves the document as it was, without a reload.
    if (vivo && anulado) {
        cambios_ = true;
        co_await cargar(false);
    }
}

QCoro::Task<void> EditorDeDocumento::subirCopia(bool electronica, SubidaDeCopia subida) {
    // Does nothing without a document, while another operation runs, or without file dialogs.
    if (!conDocumento() || ocupado_ || !selector_) {
        co_return;
    }
    const QPointer<EditorDeDocumento> vivo(this);
    // These lists mirror the extensions tipoDeSubida accepts; an extension added to only one of
    // them could be picked and then refused, or never offered.
    const QStringList extensiones =
        electronica ? QStringList{u"pdf"_qs}
                    : QStringList{u"pdf"_qs, u"jpg"_qs, u"jpeg"_qs, u"png"_qs, u"webp"_qs};
    ElegirArchivo elegir(*selector_);
    std::optional<ArchivoElegido> archivo;
    try {
        archivo = co_await elegir.pedir(extensiones);
    } catch (const std::exception& e) {
        if (vivo) {
            showAppSnack(this, QString::fromUtf8(e.what()), true);
        }
        co_return;
    }
    if (!vivo || !archivo) {
        co_return;
    }
    if (const std::optional<QString> error =
            errorDeSubida(archivo->extension, archivo->bytes.size(), electronica)) {
        showAppSnack(this, *error, true);
        co_return;
    }
    // The dereference holds because errorDeSubida has just returned none, which it does only when
    // tipoDeSubida gives a type.
    const QString tipo = *tipoDeSubida(archivo->extension, electronica);
    ponerOcupado(true);
    std::optional<Json> respuesta;
    std::optional<QString> rechazo;
    bool confirmado = false;
    // A 409 that asks to confirm the server's warnings is a question: the same file goes up
    // again only with the doctor's consent.
    for (int vuelta = 0; vuelta < 2 && !respuesta && !rechazo; ++vuelta) {
        // Kept outside the try because a handler cannot contain co_await, so the question is asked
        // after it. The first round sends `confirmado` false; a 409 asking for confirmation fills
        // this, and a yes sends the second round with true. A further 409 then counts as a
        // refusal, so there are at most two sends.
        std::optional<QStringList> avisos;
        try {
            const QByteArray bytes = archivo->bytes;
            QCoro::Task<Json> envio = subida.subir(bytes, electronica, tipo, confirmado);
            respuesta = co_await envio;
        } catch (const ApiException& e) {
            if (!confirmado && e.statusCode() == 409 &&
                e.errors().value(u"confirmar") == u"requerido"_qs) {
                const QString lineas = e.errors().value(u"avisos").value_or(QString());
                // The warnings come as one text, one per line: "a\nb" gives two. The empty case is
                // separate because splitting an empty string would give one blank warning.
                avisos = lineas.isEmpty() ? QStringList() : lineas.split(u'\n');
            } else {
                rechazo = e.message();
            }
        } catch (...) {
            if (vivo) {
                ponerOcupado(false);
            }
            throw;
        }
        if (!vivo) {
            co_return;
        }
        if (avisos) {
            confirmado = co_await confirmarAvisos(std::move(*avisos));
            if (!vivo) {
                co_return;
            }
            if (!confirmado) {
                // The doctor said no: neither answer nor refusal is set, so the code below frees
                // the editor without a message.
                break;
            }
        }
    }
    if (rechazo && subida.claveDelRechazo) {
        QString titulo = QStringLiteral("No se guardó");
        QString boton = QStringLiteral("Entendido");
        QString clave = *subida.claveDelRechazo;
        co_await avisarConTexto(this, std::move(titulo), *rechazo, std::move(boton),
                                std::move(clave));
        if (vivo) {
            ponerOcupado(false);
        }
        co_return;
    }
    if (rechazo) {
        showAppSnack(this, *rechazo, true);
    }
    // Reached with no answer after a refusal shown in the message bar or after a declined
    // question.
    if (!respuesta) {
        ponerOcupado(false);
        co_return;
    }
    cambios_ = true;
    QString aviso;
    if (electronica) {
        // Without a holder's name in the answer, the message ends in "su titular.", as in
        // "Guardada la receta firmada por su titular."
        const std::optional<QString> titular = lectura_clinica::opcional(*respuesta, "titular");
        aviso = subida.firmadaPor + titular.value_or(u"su titular"_qs) + u'.';
    } else if (lectura_clinica::siEsTrue(*respuesta, "enCola")) {
        aviso = subida.fotoEnCola;
    } else {
        aviso = subida.fotoSubida;
    }
    // The message waits for the reload, so it appears over the updated document.
    co_await cargar(false);
    if (vivo) {
        showAppSnack(this, aviso);
        ponerOcupado(false);
    }
}

// Requires firma_ to be set. The signature is passed as a copy, so the dialog does not depend on
// the editor's own.
QCoro::Task<bool> EditorDeDocumento::confirmarFirmante(QString queSeFirma) {
    CandadoProvider* candado = candado_;
    FirmaGuardada guardada = *firma_;
    const bool confirmado =
        co_await confirmarQuienFirma(this, candado, std::move(guardada), std::move(queSeFirma));
    co_return confirmado;
}

QCoro::Task<void> EditorDeDocumento::firmarDocumento(PasosDeFirma pasos, TextosDeFirmaAqui textos,
                                                     bool alEmitir) {
    const QPointer<EditorDeDocumento> vivo(this);
    // Copied out first because `pasos` is moved away below while the confirmation still needs the
    // text.
    const QString queSeFirma = pasos.queSeFirma;
    // Replaces whatever confirmation the caller put in `pasos`. If the editor is gone, the step
    // answers false, so a signature is not confirmed on behalf of a closed page.
    pasos.confirmar = [vivo, queSeFirma]() -> QCoro::Task<bool> {
        return vivo ? vivo->confirmarFirmante(queSeFirma) : sinEditorQueConfirme();
    };
    pasos.confirmarAvisos = [vivo](QStringList avisos) -> QCoro::Task<bool> {
        return vivo ? vivo->confirmarAvisos(std::move(avisos)) : sinEditorQueConfirme();
    };
    FirmaGuardada guardada = *firma_;
    const QDateTime ahora = reloj_.ahora();
    // Returns the reload's task instead of dropping it, so the signing flow can wait for the
    // refreshed document.
    std::function<QCoro::Task<void>()> alFirmar = [this] {
        cambios_ = true;
        return cargar(false);
    };
    co_await firmarYContarlo(this, std::move(guardada), std::move(pasos), ahora, std::move(textos),
                             alEmitir, std::move(alFirmar));
    if (vivo) {
        ponerOcupado(false);
    }
}
