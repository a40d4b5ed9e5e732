// The consultation editor's actions: leave, finalise, discard, addendum, prescribe, plan's PDF.
#include "presentation/screens/historia/consulta_editor.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/plan_alimentacion_pdf.h"
#include "core/utils/clock.h"
#include "data/datasources/historia_remote_datasource.h"
#include "interfaces/file_selector.h"
#include "presentation/screens/historia/formularios.h"
#include "presentation/screens/historia/mis_datos_de_receta.h"
#include "presentation/screens/historia/pagina_de_borrador.h"
#include "presentation/screens/historia/plan_nutricional.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/screens/historia/signos_y_nutricion.h"
#include "presentation/screens/visor/visor_pdf.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/preguntar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <utility>

// Runs the editor's actions as coroutines that wait on dialogs, saves and network calls. The
// editor can be destroyed during a wait, so a QPointer is taken before the first one and checked
// after it resumes, before members are touched again. Leaving, finalising and discarding mark the
// editor busy while they work and free it only if it stays open. Finalising and prescribing go
// ahead only after a successful save. A page that closes hands back whether something changed, and
// actions that leave it open record that in cambios_.
QCoro::Task<void> EditorDeConsulta::salir() {
    if (ocupado_) {
        co_return;
    }
    const QPointer<EditorDeConsulta> vivo(this);
    ponerOcupado(true);
    // A read-only consultation, or one whose text is already saved, has nothing to write, so the
    // page closes without a request. The busy mark stays set because the page is ending.
    if (!editable_ || guardado_->estado() == EstadoDeGuardado::guardado) {
        terminarPagina(this, hayCambios());
        co_return;
    }
    const bool guardado = co_await guardar();
    if (!vivo) {
        co_return;
    }
    if (guardado) {
        terminarPagina(this, true);
        co_return;
    }
    // The error is copied out and moved into the question, so the dialog's text does not depend on
    // guardado_ while the answer is awaited.
    std::optional<QString> error = guardado_->error();
    QString clave = QStringLiteral("consulta-salir");
    const bool salirIgual =
        co_await preguntarSalirSinGuardar(this, std::move(error), std::move(clave));
    if (!vivo) {
        co_return;
    }
    if (salirIgual) {
        // The last save failed, so the result cannot be a flat true as above; hayCambios() decides
        // it.
        terminarPagina(this, hayCambios());
        co_return;
    }
    // Reached only when the doctor chooses to stay, the one path that leaves the editor open and
    // has to make it usable again.
    ponerOcupado(false);
}

// Asks, saves, and only then closes the consultation on the server. A refusal or a lost connection
// leaves the editor open and free for another attempt. While guardado_ is blocked the action does
// nothing, as it does while another one is running.
QCoro::Task<void> EditorDeConsulta::finalizar() {
    if (ocupado_ || guardado_->bloqueado()) {
        co_return;
    }
    const QPointer<EditorDeConsulta> vivo(this);
    ponerOcupado(true);
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Finalizar la consulta?"),
        .texto = QStringLiteral("Queda cerrada para siempre, a tu nombre y con la hora. Para "
                                "corregirla después habrá que añadir una adenda.\n\nFinalizar "
                                "no es una firma electrónica."),
        .no = QStringLiteral("Todavía no"),
        .si = QStringLiteral("Finalizar"),
        .clave = QStringLiteral("consulta-finalizar-pregunta")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo) {
        co_return;
    }
    // Order matters: a "no" skips the save, a failed save skips the request, and vivo is read last
    // because the editor may have gone while the save was pending.
    if (si && co_await guardar() && vivo) {
        // C++ does not allow co_await inside a catch block, so the handlers only note what
        // happened and the reply to the doctor comes after them.
        std::optional<ApiException> rechazo;
        bool sinRespuesta = false;
        try {
            // Copies live in the coroutine's frame, so the request's texts stay valid if the
            // editor is destroyed meanwhile. The revision is read here, after the save, so that it
            // is not the one from before it.
            const QString id = consulta_.id;
            const QString nombre = nombre_;
            const QString paciente = pacienteId_;
            co_await datos_.finalizar(id, nombre, paciente, guardado_->revision());
            if (vivo) {
                terminarPagina(this, true);
            }
            co_return;
        } catch (const ApiException& e) {
            rechazo = e;
        } catch (...) {
            sinRespuesta = true;
        }
        if (!vivo) {
            co_return;
        }
        // Only a 400 that names fields opens the list of what is missing. A 400 without fields, or
        // another status such as 409, shows the server's message, and an exception of another kind
        // is reported as a connection problem.
        if (rechazo && rechazo->statusCode() == 400 && !rechazo->errors().empty()) {
            co_await loQueFalta(rechazo->errors());
            if (!vivo) {
                co_return;
            }
        } else if (rechazo) {
            showAppSnack(this, rechazo->message(), true);
        } else if (sinRespuesta) {
            showAppSnack(this, QStringLiteral("No se pudo finalizar. Revisa la conexión."), true,
                         std::chrono::seconds(4));
        }
    }
    if (vivo) {
        ponerOcupado(false);
    }
}

// Lists the missing fields in a dialog with shortcuts to fill them in, then acts on the one
// pressed. The errors are taken by value because they are read in a coroutine that outlasts the
// caller's expression. It never finalises by itself: the doctor has to press the button again.
QCoro::Task<void> EditorDeConsulta::loQueFalta(FieldErrors errores) {
    const QPointer<EditorDeConsulta> vivo(this);
    bool conAlergias = false;
    bool conPaciente = false;
    QStringList lineas;
    for (const auto& [campo, mensaje] : errores) {
        lineas << QStringLiteral("•  ") + mensaje;
        // The exact key goes first because it also starts with "paciente."; the other way round,
        // missing allergies would offer the patient's data instead. With "paciente.alergias" and
        // another "paciente." key in the list, both shortcuts appear.
        if (campo == u"paciente.alergias") {
            conAlergias = true;
        } else if (campo.startsWith(u"paciente.")) {
            conPaciente = true;
        }
    }
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Falta lo que pide el formulario 002"));
    QLabel* texto = rotulo(lineas.join(u'\n'), h.raiz);
    texto->setObjectName(QStringLiteral("consulta-falta-texto"));
    h.columna->addWidget(texto);
    // What the doctor chose before the dialog closed: the allergies (none known or one to add)
    // or the patient's data.
    std::optional<bool> alergias;
    bool paciente = false;
    // Still null while the shortcuts are built. Their lambdas capture the variable by reference,
    // and it receives the dialog before that is opened, so a click finds the real one.
    AppSheet* hoja = nullptr;
    // The shortcuts wrap on their own row over "Entendido": four buttons do not fit one.
    FilaQueSeParte* atajos = nullptr;
    // The row exists only if it will hold a button, under the same two conditions that guard the
    // calls to agregar() below.
    if (conAlergias || conPaciente) {
        atajos = new FilaQueSeParte(h.raiz, 8);
        h.columna->addWidget(atajos);
    }
    if (conAlergias) {
        for (QPushButton* boton : botonesDeAlergias(
                 [&alergias, &hoja](bool ninguna) {
                     alergias = ninguna;
                     hoja->accept();
                 },
                 h.raiz)) {
            atajos->agregar(boton);
        }
    }
    if (conPaciente) {
        auto* datos = new QPushButton(QStringLiteral("Datos del paciente"), h.raiz);
        datos->setObjectName(QStringLiteral("consulta-completar-paciente"));
        datos->setProperty("variante", QStringLiteral("text"));
        connect(datos, &QPushButton::clicked, h.raiz, [&paciente, &hoja] {
            paciente = true;
            hoja->accept();
        });
        atajos->agregar(datos);
    }
    QPushButton* entendido =
        h.boton(QStringLiteral("Entendido"), QStringLiteral("consulta-falta-entendido"), "filled");
    hoja = h.hoja(this, QStringLiteral("consulta-falta"), 528);
    connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    co_await hoja->abrir();
    if (!vivo) {
        co_return;
    }
    // An empty optional means no allergy button was pressed, which differs from false, the choice
    // to add one. Each shortcut closes the dialog, so at most one of the two branches has work to
    // do.
    if (alergias) {
        HistoriaRemoteDataSource& datos = datos_;
        const QString pacienteId = pacienteId_;
        const bool apuntadas = co_await resolverAlergias(this, datos, *alergias, pacienteId);
        if (vivo && apuntadas) {
            cambios_ = true;
            showAppSnack(this, QStringLiteral("Alergias apuntadas. Ya puedes volver a finalizar."),
                         false, std::chrono::seconds(4));
        }
    } else if (paciente && completarPaciente_) {
        // The callback is copied into the frame because it may run for long, and the editor that
        // owns completarPaciente_ could be destroyed before it ends.
        const auto completar = completarPaciente_;
        const bool completado = co_await completar();
        if (vivo && completado) {
            cambios_ = true;
        }
    }
}

// Nothing is withdrawn until the doctor confirms. Then the pending save is cancelled before the
// request goes out, so a delayed write does not follow the draft's withdrawal. Success closes the
// page; failure frees the editor.
QCoro::Task<void> EditorDeConsulta::descartar() {
    if (ocupado_) {
        co_return;
    }
    const QPointer<EditorDeConsulta> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("¿Descartar este borrador?"),
        .texto = QStringLiteral("Sale de la ficha, de las listas y del PDF. Lo escrito queda "
                                "guardado (con quién y cuándo se descartó), pero ya no se puede "
                                "seguir ni finalizar.\n\nSi tiene una receta o un certificado, "
                                "descártalos o anúlalos primero."),
        .no = QStringLiteral("No"),
        .si = QStringLiteral("Descartar"),
        .peligro = true,
        .clave = QStringLiteral("consulta-descartar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    ponerOcupado(true);
    // What was typed and not saved yet is withdrawn with the draft.
    guardado_->cancelarEspera();
    try {
        const QString id = consulta_.id;
        const QString nombre = nombre_;
        const QString paciente = pacienteId_;
        co_await datos_.descartarConsulta(id, nombre, paciente);
        if (vivo) {
            terminarPagina(this, true);
        }
        co_return;
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    } catch (...) {
        // Nothing to say beyond the draft still being here.
    }
    if (vivo) {
        ponerOcupado(false);
    }
}

// Sends the addendum first and adds it to the screen only if the request succeeded, so the list
// does not show one that was refused. Closing the dialog without writing gives an empty optional
// and ends here.
QCoro::Task<void> EditorDeConsulta::adenda() {
    const QPointer<EditorDeConsulta> vivo(this);
    const std::optional<Adenda> escrita = co_await pedirAdenda(this);
    if (!vivo || !escrita) {
        co_return;
    }
    try {
        const QString id = consulta_.id;
        const QString paciente = pacienteId_;
        co_await datos_.adenda(id, escrita->motivo, paciente, escrita->texto);
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    } catch (...) {
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    cambios_ = true;
    // The list grows without being read again from the server, so the author and the time come
    // from this side: "Tú" and reloj_.
    adendas_.push_back(HcAdenda{.motivo = escrita->motivo,
                                .texto = escrita->texto,
                                .autor = QStringLiteral("Tú"),
                                .creadaAt = reloj_.ahora()});
    ponerAdendas();
}

// Checks permission, saves the consultation, creates the prescription on the server and opens its
// editor, in that order, so that a refusal or a failed save leaves no empty prescription behind.
QCoro::Task<void> EditorDeConsulta::recetar() {
    if (ocupado_) {
        co_return;
    }
    const QPointer<EditorDeConsulta> vivo(this);
    HistoriaRemoteDataSource& datos = datos_;
    // A local "no" is final and spares the request. With no misDatos_ loaded, the answer is left
    // to puedoRecetar().
    bool puede = !misDatos_ || misDatos_->puedeRecetar;
    if (puede) {
        const bool segun = co_await puedoRecetar(datos);
        puede = segun;
    }
    if (!vivo) {
        co_return;
    }
    if (!puede) {
        co_await avisoNoReceta(this);
        co_return;
    }
    // A read-only consultation has nothing to save.
    if (editable_) {
        const bool guardado = co_await guardar();
        if (!vivo || !guardado) {
            co_return;
        }
    }
    try {
        const QString paciente = pacienteId_;
        const QString consulta = consulta_.id;
        // The prescription exists from this call on, whatever happens in its editor, which is why
        // the change is recorded before that editor opens.
        QString id = co_await datos.nuevaReceta(paciente, consulta);
        if (!vivo) {
            co_return;
        }
        // The file reloads its prescriptions once this editor closes.
        cambios_ = true;
        AperturaDeReceta apertura{.datos = datos,
                                  .reloj = reloj_,
                                  .id = std::move(id),
                                  .completarPaciente = completarPaciente_,
                                  .selector = selector_,
                                  .candado = candado_,
                                  .preferencias = preferencias_};
        co_await abrirReceta(this, std::move(apertura));
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
    }
}

// Builds the plan's PDF from the values now in the form, without saving them first, and shows it
// in the viewer. Errors are kept as text in fallo and shown once the editor is known to be alive.
QCoro::Task<void> EditorDeConsulta::pdfDelPlan() {
    const QPointer<EditorDeConsulta> vivo(this);
    std::optional<QString> fallo;
    QByteArray bytes;
    try {
        const HistoriaRemoteDataSource::FuentesDelPdf& fuentes =
            HistoriaRemoteDataSource::fuentesDelPdf();
        const auto negrita = FuenteTrueType::desdeBytes(fuentes.negrita);
        const auto regular = FuenteTrueType::desdeBytes(fuentes.regular);
        const QString consultorio = misDatos_ && misDatos_->consultorio
                                        ? *misDatos_->consultorio
                                        : QStringLiteral("Consultorio");
        // The day is taken in local time: a consultation created at 02:00 UTC on 2 March is dated
        // 1 March in a UTC-5 zone. One without a creation time takes today's date.
        const QDate fecha = consulta_.creadaAt ? consulta_.creadaAt->toLocalTime().date()
                                               : reloj_.ahora().toLocalTime().date();
        // The name in misDatos_ wins if it is not empty; otherwise the consultation's own
        // professional is printed.
        const QString profesional =
            misDatos_ && !misDatos_->nombre.isEmpty() ? misDatos_->nombre : consulta_.profesional;
        const QString registro =
            misDatos_ ? misDatos_->registroAcess.value_or(QString()) : QString();
        MapaDeTextos nutricion = valoresDeNutricion();
        MapaDeTextos signos = valoresEscritos(signos_);
        bytes = co_await armarPlanDeAlimentacionPdf(consultorio, edad_, fecha, negrita,
                                                    std::move(nutricion), nombre_, profesional,
                                                    registro, regular, sexo_, std::move(signos));
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        fallo = QString::fromUtf8(e.what());
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, QStringLiteral("No se pudo armar el PDF del plan: ") + *fallo, true);
        co_return;
    }
    // Used when there is no selector_. It is declared before guardar, so it is destroyed after it,
    // and both stay in the frame until the viewer closes.
    SinDialogosDeArchivo sinDialogos;
    GuardarArchivo guardar(selector_ ? *selector_ : static_cast<FileSelector&>(sinDialogos));
    QString nombre = nombreDelPdfDelPlan(nombre_);
    co_await verPdf(this, std::move(bytes), std::move(nombre), guardar);
}
