// The prescription editor's actions: issue, what is missing, void, download, upload, sign here.
#include "presentation/screens/historia/receta_editor.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/firma/firma_guardada.h"
#include "data/datasources/historia_remote_datasource.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>
#include <utility>

// Asks first, then leaves the issuing to emitirDocumento, which gets the question and three
// callbacks: what to do with missing fields, whether the prescription is the user's own, and the
// closing notice. It does nothing while the editor is busy or the prescription cannot be edited.
QCoro::Task<void> EditorDeReceta::emitir() {
    if (ocupado_ || !editable()) {
        co_return;
    }
    // Set before the first suspension, so that a second click made while the question is open
    // stops at the check above.
    ponerOcupado(true);
    const bool sola = firmaSola();
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Emitir la receta?"),
        .texto = QStringLiteral("Se le da número y ya no se puede cambiar: si algo está mal, se "
                                "anula y se hace otra.\n\n") +
                 (sola ? QStringLiteral("Se firma sola con tu firma electrónica de este aparato.")
                       : QStringLiteral("Después la descargas para firmarla a mano o con "
                                        "FirmaEC.")),
        .no = QStringLiteral("Todavía no"),
        .si = QStringLiteral("Emitir"),
        .clave = QStringLiteral("receta-emitir")};
    // falta_ has to be replaced first: the two refresh calls take no argument and so depend on
    // what is already stored. verLoQueFalta reads the same field later.
    std::function<void(TextosPorClave)> conFaltas = [this](TextosPorClave falta) {
        falta_ = std::move(falta);
        ponerFalta();
        ponerErrores();
    };
    // Looks at receta_ when it is called, not when it is built, so it answers for the prescription
    // as it stands then; receta_ must be set by that time.
    std::function<bool()> mia = [this] {
        return receta_->esMia;
    };
    // Also read at the time of the call, since a draft has no number to show. With sinSubir set
    // the text says it can be printed now and goes up by itself; otherwise it asks for the
    // download to sign.
    std::function<QString()> aviso = [this] {
        const QString numero = receta_->numero.value_or(QString());
        return receta_->sinSubir
                   ? u"Receta N.º "_qs + numero +
                         u" emitida sin conexión: ya la puedes imprimir. Se sube sola al "
                         u"volver la conexión."_qs
                   : u"Receta N.º "_qs + numero + u" emitida. Descárgala para firmarla."_qs;
    };
    co_await emitirDocumento(std::move(pregunta), std::move(conFaltas), std::move(mia),
                             std::move(aviso));
}

// Sends the id with the revision that guardado_ holds, and lets tomarEmitido await the answer and
// work on receta_. The prescription is shown again only when that gives true.
QCoro::Task<void> EditorDeReceta::enviarEmision() {
    QCoro::Task<HcReceta> emision = datos_.emitirReceta(id_, guardado_->revision());
    const bool emitida = co_await tomarEmitido(receta_, std::move(emision));
    if (emitida) {
        mostrarReceta();
    }
}

// Shows a dialog with shortcuts for the groups that lack something, and follows the chosen one
// only after the dialog has closed. The buttons just record the choice in a local, which stays
// alive in the coroutine frame across the wait.
QCoro::Task<void> EditorDeReceta::verLoQueFalta() {
    const QPointer<EditorDeReceta> vivo(this);
    const TextosPorClave falta = falta_;
    HojaDeDialogo h = hojaDeLoQueFalta(QStringLiteral("Falta lo que pide la norma"));
    // What the doctor chose before the dialog closed.
    enum class Atajo { ninguno, sinAlergias, alergia, paciente, misDatos };
    Atajo atajo = Atajo::ninguno;
    // Null until the shortcuts are built. Their handlers hold a reference to this variable, not
    // its value, so they see the dialog once h.hoja has made it.
    AppSheet* hoja = nullptr;
    FilaQueSeParte* atajos = nullptr;
    // Makes the row on first use, so a dialog with no shortcuts gets no empty row and several
    // shortcuts share one.
    const auto fila = [&] {
        if (!atajos) {
            atajos = new FilaQueSeParte(h.raiz, 8);
            h.columna->addWidget(atajos);
        }
        return atajos;
    };
    if (faltanAlergias(falta)) {
        for (QPushButton* boton : botonesDeAlergias(
                 [&atajo, &hoja](bool ninguna) {
                     // The choice goes in before accept(), because closing the dialog is what lets
                     // the coroutine go on and read it.
                     atajo = ninguna ? Atajo::sinAlergias : Atajo::alergia;
                     hoja->accept();
                 },
                 h.raiz)) {
            fila()->agregar(boton);
        }
    }
    // The choice is captured by value, since this parameter is gone once the helper returns; atajo
    // and hoja live as long as the coroutine, so references to them hold.
    const auto atajoDe = [&](const QString& etiqueta, const QString& clave, Atajo cual) {
        auto* boton = new QPushButton(etiqueta, h.raiz);
        boton->setObjectName(clave);
        boton->setProperty("variante", QStringLiteral("text"));
        connect(boton, &QPushButton::clicked, h.raiz, [&atajo, &hoja, cual] {
            atajo = cual;
            hoja->accept();
        });
        fila()->agregar(boton);
    };
    if (faltaDelPaciente(falta)) {
        atajoDe(QStringLiteral("Datos del paciente"),
                QStringLiteral("receta-lo-que-falta-paciente"), Atajo::paciente);
    }
    if (faltaDelMedico(falta)) {
        atajoDe(QStringLiteral("Mis datos para recetas"),
                QStringLiteral("receta-lo-que-falta-misdatos"), Atajo::misDatos);
    }
    // This button records no shortcut, so atajo stays at ninguno and the switch below does
    // nothing.
    QPushButton* entendido = h.boton(QStringLiteral("Entendido"),
                                     QStringLiteral("receta-lo-que-falta-entendido"), "filled");
    hoja = h.hoja(this, QStringLiteral("receta-lo-que-falta"), 480);
    connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    co_await hoja->abrir();
    // The editor may be destroyed while the dialog is open, and every branch below calls one of
    // its methods.
    if (!vivo) {
        co_return;
    }
    switch (atajo) {
        case Atajo::sinAlergias:
            co_await alergias(true);
            break;
        case Atajo::alergia:
            co_await alergias(false);
            break;
        case Atajo::paciente:
            co_await completarPaciente();
            break;
        case Atajo::misDatos:
            co_await misDatos();
            break;
        case Atajo::ninguno:
            break;
    }
}

// Puts the warnings in one question, a bullet line for each, and gives back the answer: true to
// save anyway. Blank warnings are skipped, so a list of one real warning and one of spaces yields
// a single bullet.
QCoro::Task<bool> EditorDeReceta::confirmarAvisos(QStringList avisos) {
    QStringList lineas;
    for (const QString& aviso : std::as_const(avisos)) {
        if (!aviso.trimmed().isEmpty()) {
            lineas << u"•  "_qs + aviso;
        }
    }
    Pregunta pregunta{
        .titulo = QStringLiteral("Revisa esto antes de guardarla"),
        .texto = lineas.join(u'\n') + QStringLiteral("\n\nSi es correcto, se guarda con el aviso "
                                                     "apuntado."),
        .no = QStringLiteral("No la guardes"),
        .si = QStringLiteral("Guardar igual"),
        .clave = QStringLiteral("receta-avisos")};
    const bool guardar = co_await preguntar(this, std::move(pregunta));
    co_return guardar;
}

QCoro::Task<void> EditorDeReceta::anular() {
    // receta_ is tested first because the other two checks dereference it. Someone else's
    // prescription, or one already annulled, ends here without a question.
    if (!receta_ || !receta_->esMia || receta_->anulada()) {
        co_return;
    }
    // The callback gets a pointer and a copy of the id instead of the editor, so sending the
    // annulment does not reach into its fields.
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    AnulacionDeDocumento anulacion{
        .borrador = receta_->borrador(),
        .titulo = u"Anular la receta N.º "_qs + receta_->numero.value_or(QString()),
        .texto = QStringLiteral(
            "Queda con su número y, desde ahora, su PDF sale con el sello de ANULADA."),
        .prefijo = QStringLiteral("receta"),
        .enviar = [datos, id](std::optional<QString> motivo) {
            return datos->anularReceta(id, std::move(motivo));
        }};
    co_await anularDocumento(std::move(anulacion));
}

// Fetches the prescription's file, the signed one when firmada is true, and opens it in the viewer
// that suits its type. The editor is busy only during the fetch: if it is still alive afterwards,
// both the failed and the good path lower the flag.
QCoro::Task<void> EditorDeReceta::bajar(bool firmada) {
    if (!receta_ || ocupado_) {
        co_return;
    }
    const QPointer<EditorDeReceta> vivo(this);
    ponerOcupado(true);
    HistoriaRemoteDataSource& datos = datos_;
    const QString id = id_;
    // The handlers below only write the message down; showing it waits until the editor is known
    // to be alive.
    std::optional<QString> fallo;
    QByteArray bytes;
    try {
        bytes = co_await datos.pdfReceta(id, firmada);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        fallo = u"No se pudo guardar la receta: "_qs + QString::fromUtf8(e.what());
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, *fallo, true);
        ponerOcupado(false);
        co_return;
    }
    // The stored type counts only for a signed copy. A signed photo marked image/jpeg keeps that
    // type and goes to the photo viewer; an unsigned file, or a signed one with no type noted, is
    // taken as application/pdf.
    const std::optional<QString> delFirmado =
        firmada && receta_->firma ? receta_->firma->mime : std::nullopt;
    const QString mime = delFirmado.value_or(QStringLiteral("application/pdf"));
    QString nombre = nombreDeDescarga(*receta_, firmada, mime);
    // Takes the place of selector_ when there is none. It lives in the coroutine frame, so it is
    // still there while the viewers below are awaited. The cast gives both arms of the conditional
    // the same type.
    SinDialogosDeArchivo sinDialogos;
    GuardarArchivo guardarArchivo(selector_ ? *selector_ : static_cast<FileSelector&>(sinDialogos));
    ponerOcupado(false);
    if (extensionDeMime(mime) == u"pdf") {
        co_await verPdf(this, std::move(bytes), std::move(nombre), guardarArchivo);
        co_return;
    }
    // The name fills several fields and so is copied, while the bytes, used once, are moved.
    FotoParaVer foto{.titulo = nombre,
                     .bytes = std::move(bytes),
                     .extension = ElegirArchivo::extensionDe(nombre),
                     .nombre = nombre,
                     .tituloDeGuardar = QStringLiteral("Guardar receta")};
    co_await verFoto(this, std::move(foto), guardarArchivo);
}

// Supplies subirCopia with the upload call and the wording for a prescription. The callback has
// its own electronica parameter, which hides the outer one, so it sends the value subirCopia gives
// it.
QCoro::Task<void> EditorDeReceta::subir(bool electronica) {
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    SubidaDeCopia subida{
        .subir =
            [datos, id](QByteArray bytes, bool electronica, QString tipo, bool confirmar) {
                return datos->subirRecetaFirmada(id, std::move(bytes), electronica, std::move(tipo),
                                                 confirmar);
            },
        .claveDelRechazo = QStringLiteral("receta-no-subida"),
        .firmadaPor = QStringLiteral("Guardada la receta firmada por "),
        .fotoEnCola = QStringLiteral("Sin conexión: la foto de la receta firmada se sube al "
                                     "volver la conexión."),
        .fotoSubida = QStringLiteral("Guardada la copia de la receta firmada a mano."),
    };
    co_await subirCopia(electronica, std::move(subida));
}

// Signs with the signature held in firma_, through the steps and texts handed to firmarDocumento.
// The prescription must have its number already, as that goes into the signing call and the
// messages; without it the method returns quietly.
QCoro::Task<void> EditorDeReceta::firmarAqui(bool alEmitir) {
    if (!firma_ || !receta_ || !receta_->numero) {
        co_return;
    }
    const QString numero = *receta_->numero;
    // With number 000123 and sinSubir set this gives "Receta N.º 000123 emitida sin conexión".
    const QString base = u"Receta N.º "_qs + numero + u" emitida"_qs +
                         (receta_->sinSubir ? u" sin conexión"_qs : QString());
    const QString queSeFirma = u"la receta N.º "_qs + numero;
    ponerOcupado(true);
    HistoriaRemoteDataSource* datos = &datos_;
    const QString id = id_;
    const TitularDeLaFirma deLaFirma = titularDeLaFirma(*firma_);
    // Both names are copied out, so the upload callback carries its own strings and does not
    // depend on firma_.
    const QString emisor = deLaFirma.emisor;
    const QString titular = deLaFirma.titular;
    // The confirmations are the document editor's own, set when it signs.
    PasosDeFirma pasos{
        .confirmar = {},
        .confirmarAvisos = {},
        .firmar =
            [datos, id, numero](const FirmanteDelAparato& firmante) {
                return datos->firmarRecetaAqui(id, firmante, numero);
            },
        .quienEmitio = receta_->prescriptor.valor(u"nombre").value_or(QString()),
        .queSeFirma = queSeFirma,
        .subir =
            [datos, id, emisor, titular](QByteArray firmado, bool confirmar) {
                return datos->subirRecetaFirmadaAqui(id, confirmar, emisor, std::move(firmado),
                                                     titular);
            },
    };
    // The pieces meant to follow the base bring their own leading space or comma, as in "Receta
    // N.º 000123 emitida" plus " y firmada".
    TextosDeFirmaAqui textos{.emitido = base,
                             .yFirmado = QStringLiteral(" y firmada"),
                             .firmado = QStringLiteral("Receta firmada"),
                             .sinFirmar = QStringLiteral(", sin firmar. Puedes firmarla después."),
                             .enCola = QStringLiteral(" Se sube sola al volver la conexión.")};
    co_await firmarDocumento(std::move(pasos), std::move(textos), alEmitir);
}
