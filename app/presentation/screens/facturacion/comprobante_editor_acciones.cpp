// The invoice editor's actions: save, sign and send, register, XML, discard, correct, download.
#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/comprobante_editor_partes.h"
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/screens/historia/firmar_aqui.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/repositories/firmar_y_enviar_factura.h"
#include "interfaces/file_selector.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// A sales note as written in the paper book: its date ("yyyy-MM-dd") and its number.
struct NotaDelTalonario {
    QString fecha;
    qint64 secuencial = 0;
};

// The date picker of the sales-note dialog: from 1 January of last year to today, starting on
// the date shown; a day picked replaces it on the button.
QCoro::Task<void> elegirDiaDeLaNota(QWidget* sobre, QPointer<QPushButton> boton,
                                    std::shared_ptr<QString> fecha, QDate hoy) {
    // The shared text is written in ISO form, so it parses back here; if it ever does not, the
    // picker starts on today instead.
    const QDate escrita = QDate::fromString(*fecha, Qt::ISODate);
    // With today at 10 March 2025 the range runs from 1 January 2024 to 10 March 2025, so a note
    // can't be dated in the future.
    const RangoDeFechas rango{.primera = QDate(hoy.year() - 1, 1, 1),
                              .inicial = escrita.isValid() ? escrita : hoy,
                              .ultima = hoy};
    const std::optional<QDate> dia =
        co_await elegirFecha(sobre, QStringLiteral("Fecha de la nota de venta"), rango,
                             QStringLiteral("fact-talonario-dia"));
    // Cancelling leaves the date as it was. The button is a QPointer because the dialog can go
    // away while the picker is open; the text is shared, so it outlives both.
    if (!dia || !boton) {
        co_return;
    }
    *fecha = dia->toString(Qt::ISODate);
    // The button shows the date in words, while the shared text keeps the ISO form that is
    // returned with the note.
    boton->setText(QStringLiteral("Fecha: ") + diaEnPalabras(*fecha));
}

// The dialog that asks for the number printed in the paper book and the note's date, today at
// first; none when cancelled or dismissed. "Registrar" waits for a number of at least 1.
class NumeroDelTalonario {
public:
    // Builds the sheet, opens it and waits for its result. The click handlers leave their answers
    // in shared values, which are read once the sheet has closed. The issuer is only read while
    // the text is put together, before the first wait, so its pointer need not stay valid while
    // the dialog is open.
    static QCoro::Task<std::optional<NotaDelTalonario>> pedir(QWidget* sobre,
                                                              const FactEmisor* emisor, QDate hoy) {
        HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Registrar la nota de venta"));
        // The column of 420 and its padding on either side.
        h.raiz->setMinimumWidth(420 + 48);
        QString texto = QStringLiteral("Escribe el número impreso en la nota que entregaste");
        // Without an issuer the sentence ends after the request for the number, with no series or
        // authorization.
        if (emisor) {
            texto += QStringLiteral(" (serie ") + emisor->estab + u'-' + emisor->ptoEmi +
                     QStringLiteral(", autorización ") +
                     emisor->notaVentaAutorizacion.value_or(QString()) + u')';
        }
        h.columna->addWidget(rotulo(texto + u'.', h.raiz));

        auto* numero = new QLineEdit(h.raiz);
        numero->setObjectName(QStringLiteral("fact-talonario-numero"));
        numero->setMaxLength(9);
        // Lets in digits only, up to nine. The empty text passes too, so the validator alone does
        // not make a number valid; that is decided by the lambda `secuencial` below.
        numero->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,9}")), numero));
        numero->setInputMethodHints(Qt::ImhDigitsOnly);
        h.columna->addWidget(
            campoConEtiqueta(QStringLiteral("Número (secuencial)"), numero, h.raiz));

        // Shared between the picker, which may replace it, and the end of this method, which
        // returns it. It holds today until a day is picked.
        auto fecha = std::make_shared<QString>(hoy.toString(Qt::ISODate));
        auto* elegirDia =
            new QPushButton(QStringLiteral("Fecha: ") + diaEnPalabras(*fecha), h.raiz);
        elegirDia->setObjectName(QStringLiteral("fact-talonario-fecha"));
        elegirDia->setProperty("variante", QStringLiteral("text"));
        elegirDia->setIcon(icono(Icono::calendario, AppTheme::of(sobre).primary));
        // Qt makes push buttons in a dialog answer Enter by default; without this, Enter in the
        // number field could open the date picker.
        elegirDia->setAutoDefault(false);
        h.columna->addWidget(elegirDia, 0, Qt::AlignLeft);
        h.columna->addWidget(
            rotulo(QStringLiteral("Una vez registrada no se puede cambiar."), h.raiz, "apagado"));

        QPushButton* cancelar =
            h.boton(QStringLiteral("Cancelar"), QStringLiteral("fact-talonario-cancelar"), "text");
        QPushButton* registrar = h.boton(QStringLiteral("Registrar"),
                                         QStringLiteral("fact-talonario-registrar"), "filled");
        AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-talonario"), 420 + 48);
        // Reads the field as a number, or nothing. An empty field does not parse, "000" parses but
        // is below 1, and "000123" gives 123, so leading zeros copied from the paper do no harm.
        auto secuencial = [numero] {
            bool leido = false;
            const qint64 n = numero->text().trimmed().toLongLong(&leido);
            return leido && n >= 1 ? std::optional<qint64>(n) : std::nullopt;
        };
        // Filled on the click, so the answer can be read after the wait without going back to the
        // field.
        auto elegido = std::make_shared<qint64>(0);
        // The field starts empty and textChanged only fires on a change, so the button has to be
        // disabled by hand first.
        registrar->setEnabled(false);
        QObject::connect(numero, &QLineEdit::textChanged, registrar, [registrar, secuencial] {
            registrar->setEnabled(secuencial().has_value());
        });
        QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
        QObject::connect(registrar, &QPushButton::clicked, hoja, [hoja, secuencial, elegido] {
            // The number is stored before accept(), because accepting ends the wait below and the
            // stored value is what gets returned.
            if (const std::optional<qint64> n = secuencial()) {
                *elegido = *n;
                hoja->accept();
            }
        });
        const QPointer<QPushButton> boton(elegirDia);
        // The picker runs as a coroutine of its own and nobody waits for it. It therefore gets the
        // guarded button and its own share of the date, not references to the locals of this
        // method.
        QObject::connect(elegirDia, &QPushButton::clicked, hoja,
                         [hoja, boton, fecha, hoy] { elegirDiaDeLaNota(hoja, boton, fecha, hoy); });
        // The sheet is started first and awaited afterwards, which leaves a moment in between to
        // put the cursor in the number field.
        QCoro::Task<int> abierta = hoja->abrir();
        numero->setFocus(Qt::PopupFocusReason);
        const int fin = co_await abierta;
        if (fin != QDialog::Accepted) {
            co_return std::nullopt;
        }
        co_return NotaDelTalonario{.fecha = *fecha, .secuencial = *elegido};
    }
};

// The message of a failed action: the server's own, else the action's fixed sentence.
QString mensajeDeFallo(const std::exception& e, const QString& fija) {
    if (const auto* api = dynamic_cast<const ApiException*>(&e)) {
        return api->message();
    }
    return fija;
}

}  // namespace

// Shows the XML in a read-only sheet and finishes when the sheet closes, so a caller that awaits
// it can stay busy meanwhile. The text is taken by value because the coroutine and the copy button
// both need it after the call has returned.
QCoro::Task<void> abrirVistaXml(QWidget* sobre, QString xml) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Vista previa del XML"));
    h.columna->addWidget(rotulo(QStringLiteral("Así se armará la factura para el SRI. El número y "
                                               "la clave de acceso definitivos se asignan al "
                                               "firmarla y enviarla."),
                                h.raiz, "apagado"));
    auto* texto = new QPlainTextEdit(h.raiz);
    texto->setObjectName(QStringLiteral("fact-xml-texto"));
    texto->setReadOnly(true);
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long elements scroll sideways instead of wrapping, so each line on screen is a real line of
    // the text.
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont monoespaciada(QStringLiteral("DejaVu Sans Mono"));
    monoespaciada.setStyleHint(QFont::Monospace);
    monoespaciada.setFixedPitch(true);
    monoespaciada.setPixelSize(12);
    texto->setFont(monoespaciada);
    // Breaks the line between adjoining tags, for reading only: "<a><b>1</b></a>" shows as "<a>",
    // "<b>1</b>" and "</a>" on three lines. replace() changes the string it is called on, hence
    // the copy; the copy button still gives the XML as it came.
    texto->setPlainText(QString(xml).replace(QStringLiteral("><"), QStringLiteral(">\n<")));
    texto->setFixedSize(720, 480);
    h.columna->addWidget(texto);
    QPushButton* copiar =
        h.boton(QStringLiteral("Copiar"), QStringLiteral("fact-xml-copiar"), "text");
    copiar->setIcon(icono(Icono::copiar, AppTheme::of(sobre).primary));
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("fact-xml-cerrar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-xml"), 720 + 48);
    QObject::connect(copiar, &QPushButton::clicked, hoja, [hoja, xml] {
        QGuiApplication::clipboard()->setText(xml);
        if (hoja->isVisible()) {
            showAppSnack(hoja, QStringLiteral("XML copiado."));
        }
    });
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::accept);
    // Closing by the button or in another way means the same here, so the result is not used.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

// Draws the row of buttons from scratch out of the state, the id, the busy and changed flags and
// the error, then swaps it for the previous row. No button is updated in place, so a change in any
// of those only shows after a new drawing.
void EditorComprobante::pintarAcciones() {
    auto* fila = new QWidget(this);
    fila->setObjectName(QStringLiteral("fact-acciones"));
    auto* pie = new QVBoxLayout(fila);
    pie->setContentsMargins(24, 12, 24, 16);
    pie->setSpacing(8);
    // What the last action could not do shows over its buttons, never below the fold.
    if (error_) {
        QLabel* error = rotulo(*error_, fila, "error");
        error->setObjectName(QStringLiteral("fact-error"));
        pie->addWidget(error);
    }
    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch();
    pie->addLayout(botones);
    // Adds a button at the right end of the row, so the order of the calls is the order on screen.
    // While an action runs each button starts disabled, which keeps a second one from starting
    // over it.
    auto boton = [&](const QString& texto, const QString& clave, const char* variante) {
        auto* b = new QPushButton(texto, fila);
        b->setObjectName(clave);
        b->setProperty("variante", QString::fromLatin1(variante));
        b->setAutoDefault(false);
        b->setEnabled(!ocupado_);
        botones->addWidget(b);
        return b;
    };
    const QString estado = estado_.value_or(QString());
    // An issued document can no longer be saved, signed or discarded. A sales note only gets the
    // close button; an invoice gets what its state still allows.
    if (!editable()) {
        QPushButton* salir = boton(QStringLiteral("Cerrar"), QStringLiteral("fact-salir"), "text");
        // Closing stays possible in the middle of a request. The actions therefore check that the
        // editor still exists after each wait.
        salir->setEnabled(true);
        connect(salir, &QPushButton::clicked, this, [this] { terminar(); });
        if (esFactura() && estado == u"autorizado") {
            connect(boton(QStringLiteral("XML autorizado"), QStringLiteral("fact-xml-autorizado"),
                          "text"),
                    &QPushButton::clicked, this, [this] { descargar(Descarga::xml); });
            connect(boton(QStringLiteral("Descargar la factura (PDF)"), QStringLiteral("fact-ride"),
                          "filled"),
                    &QPushButton::clicked, this, [this] { descargar(Descarga::pdf); });
        } else if (esFactura() && (estado == u"firmado" || estado == u"enviado")) {
            // Signed or received, but not yet authorized: the document is sent again as it is,
            // with no new signature asked for here.
            connect(
                boton(ocupado_ ? QStringLiteral("Un momento…") : QStringLiteral("Reintentar ahora"),
                      QStringLiteral("fact-reenviar"), "filled"),
                &QPushButton::clicked, this, [this] { reenviar(); });
        } else if (esFactura() && estado == u"no_autorizado") {
            // A rejected invoice is not reopened; its contents go to a new draft and this one
            // keeps its state.
            connect(boton(QStringLiteral("Corregir en un borrador nuevo"),
                          QStringLiteral("fact-corregir"), "filled"),
                    &QPushButton::clicked, this, [this] { corregir(); });
        }
    } else {
        // These actions work on the server's copy by its id, so a draft that was never saved does
        // not offer them. Signing is offered even then, because it saves first.
        if (id_) {
            connect(boton(QStringLiteral("Descartar"), QStringLiteral("fact-descartar"), "peligro"),
                    &QPushButton::clicked, this, [this] { descartar(); });
            if (esFactura()) {
                connect(boton(QStringLiteral("Ver XML (vista previa)"), QStringLiteral("fact-xml"),
                              "text"),
                        &QPushButton::clicked, this, [this] { verXml(); });
            } else {
                connect(boton(QStringLiteral("Registrar con el número del talonario"),
                              QStringLiteral("fact-registrar"), "text"),
                        &QPushButton::clicked, this, [this] { registrar(); });
            }
        }
        QString texto =
            id_ ? QStringLiteral("Guardar cambios") : QStringLiteral("Guardar borrador");
        if (ocupado_) {
            texto = QStringLiteral("Un momento…");
        }
        // One filled button marks the main step: signing for an invoice, saving for a sales note.
        QPushButton* guardar =
            boton(texto, QStringLiteral("fact-guardar"), esFactura() ? "tonal" : "filled");
        // A draft never saved can be saved at once; a saved one only after a change. With an id
        // and no changes the button is off, even when nothing is running.
        guardar->setEnabled(!ocupado_ && (!id_ || cambiado_));
        // Enter in a field saves; it never signs.
        guardar->setDefault(true);
        // The local button has the same name as the method and hides it, hence the explicit
        // `this->`.
        connect(guardar, &QPushButton::clicked, this, [this] { this->guardar(); });
        if (esFactura()) {
            connect(boton(QStringLiteral("Firmar y enviar al SRI"), QStringLiteral("fact-firmar"),
                          "filled"),
                    &QPushButton::clicked, this, [this] { firmarYEnviar(); });
        }
    }
    // filaDeAcciones_ must already be a widget in the editor's layout, since the new row takes its
    // place there. The old row is hidden at once but deleted later, because a click on one of its
    // own buttons may still be running.
    QWidget* viejo = filaDeAcciones_;
    layout()->replaceWidget(viejo, fila);
    viejo->hide();
    viejo->deleteLater();
    filaDeAcciones_ = fila;
}

// Locks the buttons and redraws. Each call needs its counterpart: acabarAccion, or ocupado_ set to
// false followed by a redraw, or else the editor stays locked. With limpiarError false, the error
// of an earlier action stays in sight.
void EditorComprobante::empezarAccion(bool limpiarError) {
    ocupado_ = true;
    if (limpiarError) {
        error_.reset();
    }
    reconstruir();
}

// Unlocks and redraws. Without a failure error_ is left alone and not cleared, so a successful
// preview does not wipe an error that was already showing.
void EditorComprobante::acabarAccion(std::optional<QString> fallo) {
    if (fallo) {
        error_ = std::move(fallo);
    }
    ocupado_ = false;
    reconstruir();
}

// Checks the form, sends it and puts the server's answer in the editor. The result tells the
// actions that build on a saved draft whether they may go on; when it is false the reason is
// already in error_.
QCoro::Task<bool> EditorComprobante::guardar() {
    // A form that can't be turned into a body stops here with its own message: no request is made
    // and the buttons are never locked.
    const CuerpoArmado armado = armar(formulario_);
    if (!armado.cuerpo) {
        error_ = armado.error;
        reconstruir();
        co_return false;
    }
    // The editor can be destroyed while a request is under way. After each wait this pointer is
    // checked before any member is touched.
    const QPointer<EditorComprobante> vivo(this);
    empezarAccion(true);
    FacturacionRemoteDataSource& datos = datos_;
    // The id and the body are copied into the coroutine, so what is sent does not change or vanish
    // with the editor. The id is empty for a draft that was never saved.
    const std::optional<QString> id = id_;
    const Json cuerpo = *armado.cuerpo;
    std::optional<ComprobanteGuardado> guardado;
    std::optional<QString> fallo;
    try {
        ComprobanteGuardado respuesta = co_await datos.guardarComprobante(id, cuerpo);
        guardado = std::move(respuesta);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo guardar."));
    }
    // With the editor gone there is nothing to draw, but the caller still learns whether the
    // server took the draft.
    if (!vivo) {
        co_return !fallo;
    }
    if (fallo) {
        acabarAccion(fallo);
        co_return false;
    }
    huboCambios_ = true;
    avisos_ = guardado->avisos;
    // Unlocked before poner, which stands in for the redraw of acabarAccion here; the other way
    // round the buttons would be drawn disabled.
    ocupado_ = false;
    poner(guardado->comprobante, false);
    showAppSnack(this, QStringLiteral("Borrador guardado."));
    co_return true;
}

// Makes sure the server holds what the form shows. A saved draft without changes answers true with
// no request; anything else goes through guardar. Signing, registering and the preview begin here
// because they send only the id and not the form.
QCoro::Task<bool> EditorComprobante::alDia() {
    if (id_ && !cambiado_) {
        co_return true;
    }
    const bool guardado = co_await guardar();
    co_return guardado;
}

// Reads the document again by its id and puts the answer in the editor. If that fails, what was
// showing stays.
QCoro::Task<void> EditorComprobante::releer() {
    const QPointer<EditorComprobante> vivo(this);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    try {
        const FactComprobante leido = co_await datos.comprobante(id);
        if (vivo) {
            poner(leido, false);
        }
    } catch (const std::exception&) {
        // Silent: the error line of the failed action stays.
    }
}

// Saves the draft, looks for the signature on this device and hands both to firmarYEnviarFactura,
// which asks its questions through the callbacks. The order matters: the id and the buyer read
// further down must be those of the saved draft.
QCoro::Task<void> EditorComprobante::firmarYEnviar() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    // The signed-in user's signature; none of it stands in during a support visit.
    std::optional<QString> usuario = firma_.usuario ? firma_.usuario() : std::nullopt;
    HistoriaRemoteDataSource& historia = *historia_;
    QSettings* preferencias = firma_.preferencias;
    const std::optional<FirmaGuardada> firma =
        co_await firmaDeEsteAparato(historia, preferencias, std::move(usuario));
    if (!vivo) {
        co_return;
    }
    // Without a signature the action ends in the error line. The save made just before stands, and
    // the buttons were not locked again after it.
    if (!firma) {
        error_ = QStringLiteral(
            "Para firmar, carga tu firma electrónica en Mi perfil (Firma electrónica).");
        reconstruir();
        co_return;
    }
    // A copy and not the pointer, so the issuer's data holds through the waits that follow,
    // whatever the editor does meanwhile.
    std::optional<FactEmisor> deLaFactura;
    if (const FactEmisor* e = emisor()) {
        deLaFactura = *e;
    }
    // The buyer as the save sent it: the numbered XML must carry the same.
    const CuerpoArmado armado = armar(formulario_);
    // Empty when the form gives no body or the buyer has no id.
    const QString comprador =
        armado.cuerpo
            ? QString::fromStdString((*armado.cuerpo)["comprador"].value("id", std::string()))
            : QString();
    CandadoProvider* candado = firma_.candado;
    const FirmaGuardada guardada = *firma;
    // The buttons are not locked here but in alEmpezar, when the signing flow calls it. `abierto`
    // holds the guarded pointer, so it can still be asked after the editor has closed; the other
    // three use the editor itself and need it open.
    PreguntasAlFirmar preguntas{
        .titular =
            [this](QString texto) {
                return preguntar(this, Pregunta{.titulo = kTituloDeTitular,
                                                .texto = std::move(texto),
                                                .no = QStringLiteral("Cancelar"),
                                                .si = QStringLiteral("Firmar igual"),
                                                .clave = QStringLiteral("fact-titular")});
            },
        .quienFirma =
            [this, candado, guardada] {
                return confirmarQuienFirma(this, candado, guardada, QStringLiteral("la factura"));
            },
        .alEmpezar = [this] { empezarAccion(true); },
        .abierto =
            [vivo] {
                return !vivo.isNull();
            }};
    FacturacionRemoteDataSource& datos = datos_;
    const Clock& reloj = datos_.reloj();
    // Read after alDia, because a new draft has no id until it is saved.
    const QString id = id_.value_or(QString());
    const FacturaFirmada hecha = co_await firmarYEnviarFactura(
        datos, reloj, id, guardada, deLaFactura, comprador, std::move(preguntas));
    if (!vivo) {
        co_return;
    }
    ocupado_ = false;
    // The error, the notice and the document are looked at one by one, since each may be present
    // or not. Without an error, error_ keeps its value.
    if (hecha.error) {
        error_ = hecha.error;
    }
    // The warnings of the last save give way to the result of the sending.
    if (hecha.aviso) {
        avisos_.clear();
    }
    // One of the two branches must run: both the released buttons and a new error only show once
    // the editor is drawn again.
    if (hecha.comprobante) {
        huboCambios_ = true;
        poner(*hecha.comprobante, false);
    } else {
        reconstruir();
    }
    if (hecha.aviso) {
        showAppSnack(this, *hecha.aviso, hecha.avisoDeError);
    }
}

// Saves the sales note, asks for its paper number and date, and registers it. The buttons are
// locked only after the dialog has closed, so cancelling leaves nothing to undo.
QCoro::Task<void> EditorComprobante::registrar() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    // The day is taken in local time, since the UTC day can be another one: 03:00 UTC on 2 January
    // is still 22:00 on 1 January at UTC-5.
    const QDate hoy = datos_.reloj().ahora().toLocalTime().date();
    const FactEmisor* deLaNota = emisor();
    const std::optional<NotaDelTalonario> nota =
        co_await NumeroDelTalonario::pedir(this, deLaNota, hoy);
    if (!vivo || !nota) {
        co_return;
    }
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    // The request is made here but awaited in documentoDeAccion, so a failure while waiting is
    // caught there and gets the sentence below.
    QCoro::Task<FactComprobante> pedido =
        datos_.registrarNotaDeVenta(id, nota->fecha, nota->secuencial);
    const QString fija = QStringLiteral("No se pudo registrar.");
    const std::optional<FactComprobante> registrada =
        co_await documentoDeAccion(std::move(pedido), fija);
    // Nothing came back: either the error is already on screen or the editor is gone. Both cases
    // must stop here without touching a member.
    if (!registrada) {
        co_return;
    }
    avisos_.clear();
    poner(*registrada, false);
    showAppSnack(this, QStringLiteral("Nota de venta ") + registrada->numero.value_or(QString()) +
                           QStringLiteral(" registrada."));
}

// Saves if needed, fetches the preview by id and shows it. The lock taken before the request is
// held until the sheet closes, and acabarAccion releases it whether the XML came or not.
QCoro::Task<void> EditorComprobante::verXml() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    // An error of an earlier action stays in the line over the buttons; only a failure of this one
    // replaces it.
    empezarAccion(false);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> xml;
    std::optional<QString> fallo;
    try {
        QString leido = co_await datos.xmlPrevio(id);
        xml = std::move(leido);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo armar el XML."));
    }
    if (!vivo) {
        co_return;
    }
    if (xml) {
        // Busy while the preview shows.
        const QString texto = *xml;
        // The wait for the sheet can outlast the editor, hence a second check after it.
        co_await abrirVistaXml(this, texto);
        if (!vivo) {
            co_return;
        }
    }
    acabarAccion(fallo);
}

// Asks first and locks only after a yes. It does not go through alDia: changes not yet saved are
// dropped with the draft, so saving them would serve nothing.
QCoro::Task<void> EditorComprobante::descartar() {
    const QPointer<EditorComprobante> vivo(this);
    Pregunta pregunta{.titulo = QStringLiteral("¿Descartar este borrador?"),
                      .texto = QStringLiteral("No se envió al SRI ni usó ningún número: "
                                              "simplemente deja de aparecer."),
                      .no = QStringLiteral("No"),
                      .si = QStringLiteral("Descartar"),
                      .peligro = true,
                      .clave = QStringLiteral("fact-descartar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    empezarAccion(false);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> fallo;
    try {
        co_await datos.descartar(id);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo descartar."));
    }
    if (!vivo) {
        co_return;
    }
    // Only a failure unlocks the editor, so that the user can try again.
    if (fallo) {
        acabarAccion(fallo);
        co_return;
    }
    // The editor goes; it stays busy until it does.
    huboCambios_ = true;
    terminar();
}

// The common ending of registering, correcting and resending. The caller must have called
// empezarAccion. A failure is shown and unlocked here; a success only clears the busy flag without
// redrawing, so the caller has to follow with poner.
QCoro::Task<std::optional<FactComprobante>> EditorComprobante::documentoDeAccion(
    QCoro::Task<FactComprobante> pedido, QString fija) {
    const QPointer<EditorComprobante> vivo(this);
    std::optional<FactComprobante> respuesta;
    std::optional<QString> fallo;
    try {
        FactComprobante leido = co_await pedido;
        respuesta = std::move(leido);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, fija);
    }
    // An empty answer also tells the caller to stop, which spares it a check of its own after the
    // wait.
    if (!vivo) {
        co_return std::nullopt;
    }
    if (fallo) {
        acabarAccion(fallo);
        co_return std::nullopt;
    }
    huboCambios_ = true;
    ocupado_ = false;
    co_return respuesta;
}

// Asks the server for a copy of the rejected invoice and goes on editing that copy in this same
// editor. It needs no guarded pointer: the only wait is in documentoDeAccion, which answers
// nothing when the editor has gone.
QCoro::Task<void> EditorComprobante::corregir() {
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    QCoro::Task<FactComprobante> pedido = datos_.copiar(id);
    const QString fija = QStringLiteral("No se pudo copiar.");
    const std::optional<FactComprobante> copia =
        co_await documentoDeAccion(std::move(pedido), fija);
    if (!copia) {
        co_return;
    }
    avisos_.clear();
    // From here on the editor works on the copy, so a later save or signature no longer concerns
    // the rejected invoice.
    poner(*copia, true);
    showAppSnack(this,
                 QStringLiteral("Copiada en un borrador nuevo: corrígela y vuelve a firmarla."));
}

// Asks the server to send the signed invoice again and shows the state it answers with. A request
// that succeeds can still bring a rejection.
QCoro::Task<void> EditorComprobante::reenviar() {
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    QCoro::Task<FactComprobante> pedido = datos_.reenviar(id);
    const QString fija = QStringLiteral("No se pudo reintentar.");
    const std::optional<FactComprobante> enviado =
        co_await documentoDeAccion(std::move(pedido), fija);
    if (!enviado) {
        co_return;
    }
    poner(*enviado, false);
    // The notice is styled as an error only for a rejection; an invoice still waiting for its
    // authorization is not a failure.
    showAppSnack(this, textoDelSri(*enviado), enviado->estado == u"no_autorizado");
}

// Fetches the PDF or the authorized XML and passes it to the save dialog. The editor stays locked
// through both the download and the saving.
QCoro::Task<void> EditorComprobante::descargar(Descarga formato) {
    const QPointer<EditorComprobante> vivo(this);
    const QString fija = QStringLiteral("No se pudo descargar.");
    empezarAccion(true);
    if (!selector_) {
        // No save dialog on this device.
        acabarAccion(fija);
        co_return;
    }
    const bool pdf = formato == Descarga::pdf;
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> fallo;
    try {
        // Optional because of the XML, which the server may not have; the PDF either arrives or
        // throws.
        std::optional<QByteArray> bytes;
        if (pdf) {
            QByteArray ride = co_await datos.ride(id);
            bytes = std::move(ride);
        } else {
            std::optional<QByteArray> xml = co_await datos.xmlAutorizado(id);
            bytes = std::move(xml);
        }
        // Checked before the name and the dialog are prepared, since those read numero_ and
        // selector_ from the editor.
        if (!vivo) {
            co_return;
        }
        if (!bytes) {
            // The server answered no XML.
            fallo = fija;
        } else {
            QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("xml");
            // With 12 in numero_ and the PDF asked for, the name is "factura-12.pdf"; without a
            // number the id takes its place.
            QString nombre = QStringLiteral("factura-") + numero_.value_or(id) + u'.' + extension;
            QString titulo = pdf ? QStringLiteral("Guardar la factura (RIDE)")
                                 : QStringLiteral("Guardar el XML autorizado");
            const GuardarArchivo guardarArchivo(*selector_);
            // The result is not used: a saving that answers false without throwing ends the action
            // with no error.
            const bool guardado = co_await guardarArchivo.guardar(
                std::move(*bytes), std::move(extension), std::move(nombre), std::move(titulo));
            Q_UNUSED(guardado);
        }
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, fija);
    }
    // Checked again because the save dialog is another wait, and because an exception gets here
    // without passing the check above.
    if (!vivo) {
        co_return;
    }
    acabarAccion(fallo);
}
