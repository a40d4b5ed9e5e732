/*
 * Shared steps for pages that edit a draft: building the top bar, showing the save state, leaving,
 * discarding or annulling, and issuing. The long steps are coroutines that wait on a save, a sheet
 * or a send, and the editor may be destroyed during that wait. They therefore hold it in a
 * QPointer and check it before touching the editor or the GuardadoDeBorrador again, which relies
 * on the latter living as long as the editor. Leaving and discarding close the page themselves,
 * while issuing and annulling report true and leave the next step to the caller.
 */
#include "presentation/screens/historia/pagina_de_borrador.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/historia/guardado_de_borrador.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/preguntar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The reason of an annulment, trimmed; none when cancelled.
QCoro::Task<std::optional<QString>> pedirMotivoDeAnulacion(QWidget* sobre, QString titulo,
                                                           QString texto, QString prefijo) {
    HojaDeDialogo h = hojaDeDialogo(titulo);
    h.columna->addWidget(rotulo(texto, h.raiz));
    const BloqueDeCampo b = bloqueDeCampo(QStringLiteral("Motivo *"), h.raiz);
    auto* motivo = new QLineEdit(b.bloque);
    ponerEnBloque(b, motivo, prefijo + u"-motivo-anular"_qs, QStringLiteral("Motivo"));
    h.columna->addWidget(b.bloque);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), prefijo + u"-anular-cancelar"_qs, "text");
    QPushButton* si = h.boton(QStringLiteral("Anular"), prefijo + u"-anular-si"_qs, "peligro");
    AppSheet* hoja = h.hoja(sobre, prefijo + u"-anular"_qs);
    // Shared between the click handler, which writes it, and this coroutine, which reads it after
    // the sheet has closed. Only the accepting path fills it, so a cancelled or dismissed sheet
    // yields none.
    auto razon = std::make_shared<std::optional<QString>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // A blank reason does nothing.
    QObject::connect(si, &QPushButton::clicked, hoja, [hoja, motivo, razon] {
        const QString escrito = motivo->text().trimmed();
        if (!escrito.isEmpty()) {
            *razon = escrito;
            hoja->accept();
        }
    });
    // The task starts running when called, so the focus can be set before waiting for it. Awaiting
    // it directly would delay the focus until the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    motivo->setFocus(Qt::PopupFocusReason);
    co_await fin;
    co_return std::optional<QString>(*razon);
}

}  // namespace

// Builds the bar as a child of the editor and returns its parts, so the caller can update the
// title and state and append its own buttons to the row. The editor is the context of the close
// connection, so alCerrar is not called once the editor is gone.
BarraDeBorrador barraDeBorrador(QWidget* editor, const QString& prefijo, const QString& titulo,
                                std::function<void()> alCerrar) {
    BarraDeBorrador b;
    b.barra = new QWidget(editor);
    b.barra->setObjectName(prefijo + u"-barra"_qs);
    b.fila = new QHBoxLayout(b.barra);
    b.fila->setContentsMargins(8, 6, 12, 6);
    b.fila->setSpacing(8);
    QToolButton* cerrar =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), prefijo + u"-cerrar"_qs, b.barra);
    QObject::connect(cerrar, &QToolButton::clicked, editor, std::move(alCerrar));
    b.fila->addWidget(cerrar);

    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(0);
    b.titulo = new TituloRecortado(titulo, b.barra);
    b.titulo->setObjectName(prefijo + u"-titulo"_qs);
    QFont grande = b.titulo->font();
    grande.setWeight(QFont::DemiBold);
    b.titulo->setFont(fuenteEscalada(grande, 1.15));
    b.estado = textoPlano(QString(), b.barra);
    b.estado->setObjectName(prefijo + u"-estado"_qs);
    titulos->addWidget(b.titulo);
    titulos->addWidget(b.estado);
    // The stretch gives the titles the spare width, which pushes widgets added to the row later to
    // the right edge.
    b.fila->addLayout(titulos, 1);
    return b;
}

// True means leave and lose the unsaved text. The arguments are taken by value because the
// coroutine outlives the call that started it, and references to temporaries would dangle.
QCoro::Task<bool> preguntarSalirSinGuardar(QWidget* sobre, std::optional<QString> error,
                                           QString clave) {
    Pregunta pregunta{.titulo = QStringLiteral("No se pudo guardar"),
                      .texto = error.value_or(QStringLiteral("Hubo un problema.")) +
                               QStringLiteral("\n\nSi sales ahora, lo último que escribiste "
                                              "se pierde."),
                      .no = QStringLiteral("Quedarme"),
                      .si = QStringLiteral("Salir igualmente"),
                      .clave = std::move(clave)};
    const bool salir = co_await preguntar(sobre, std::move(pregunta));
    co_return salir;
}

void ponerLineaDeEstado(QLabel* estado, const QString& texto, bool conError) {
    estado->setText(texto);
    estado->setProperty("rol", conError ? QStringLiteral("error") : QStringLiteral("apagado"));
    // Changing a dynamic property does not restyle a widget by itself; unpolishing and polishing
    // makes the style sheet rules that select on "rol" apply again.
    estado->style()->unpolish(estado);
    estado->style()->polish(estado);
}

QCoro::Task<void> salirDelBorrador(QWidget* editor, GuardadoDeBorrador* guardado, bool editable,
                                   std::function<bool()> cambios, QString clave) {
    const QPointer<QWidget> vivo(editor);
    // With nothing to save, the page closes at once and cambios() supplies its result.
    if (!editable || guardado->estado() == EstadoDeGuardado::guardado) {
        terminarPagina(editor, cambios());
        co_return;
    }
    const bool guardadoYa = co_await guardado->guardar();
    if (!vivo) {
        co_return;
    }
    // The save just made is itself a change, so the result is true without asking cambios().
    if (guardadoYa) {
        terminarPagina(editor, true);
        co_return;
    }
    std::optional<QString> error = guardado->error();
    const bool salirIgual =
        co_await preguntarSalirSinGuardar(editor, std::move(error), std::move(clave));
    if (vivo && salirIgual) {
        terminarPagina(editor, cambios());
    }
}

// True only when an issued document was annulled and the editor is still there. False does not
// always mean failure: a discarded draft also returns false, because the page has already been
// closed here and the caller has nothing left to do.
QCoro::Task<bool> descartarOAnular(QWidget* editor, GuardadoDeBorrador* guardado,
                                   AnulacionDeDocumento anulacion) {
    const QPointer<QWidget> vivo(editor);
    // Stays none for a draft, so enviar receives a reason only when annulling.
    std::optional<QString> motivo;
    if (anulacion.borrador) {
        Pregunta pregunta{.titulo = QStringLiteral("¿Descartar este borrador?"),
                          .texto = QStringLiteral("No se ha emitido: no tiene número ni PDF. "
                                                  "Queda apuntado que se descartó."),
                          .no = QStringLiteral("No"),
                          .si = QStringLiteral("Descartar"),
                          .peligro = true,
                          .clave = anulacion.prefijo + u"-descartar"_qs};
        const bool si = co_await preguntar(editor, std::move(pregunta));
        if (!vivo || !si) {
            co_return false;
        }
        // What was typed and not saved yet goes with the draft.
        guardado->cancelarEspera();
    } else {
        motivo = co_await pedirMotivoDeAnulacion(editor, anulacion.titulo, anulacion.texto,
                                                 anulacion.prefijo);
        if (!vivo || !motivo) {
            co_return false;
        }
    }
    try {
        QCoro::Task<void> envio = anulacion.enviar(motivo);
        co_await envio;
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(editor, e.message(), true);
        }
        co_return false;
    }
    // The request has succeeded by now, but without an editor there is no page to close or
    // refresh.
    if (!vivo) {
        co_return false;
    }
    if (anulacion.borrador) {
        terminarPagina(editor, true);
        co_return false;
    }
    co_return true;
}

// Saves, checks for missing data, asks for confirmation and then issues, stopping with false at
// the first step that fails. True requires both an accepted issue and a live editor.
QCoro::Task<bool> emitirBorrador(QWidget* editor, EmisionDeBorrador emision) {
    const QPointer<QWidget> vivo(editor);
    QCoro::Task<bool> guardando = emision.guardar();
    const bool guardado = co_await guardando;
    if (!vivo || !guardado) {
        co_return false;
    }
    // Checked before the question, so the doctor is not asked to confirm a document known to be
    // incomplete.
    if (emision.faltaAlgo()) {
        QCoro::Task<void> lista = emision.verLoQueFalta();
        co_await lista;
        co_return false;
    }
    const bool si = co_await preguntar(editor, std::move(emision.pregunta));
    if (!vivo || !si) {
        co_return false;
    }
    // Carries the refusal out of the handler, since C++ does not allow co_await inside a catch
    // block and the list below has to be awaited.
    std::optional<ApiException> rechazo;
    try {
        QCoro::Task<void> envio = emision.emitir();
        co_await envio;
    } catch (const ApiException& e) {
        rechazo = e;
    }
    if (!vivo) {
        co_return false;
    }
    if (!rechazo) {
        co_return true;
    }
    // Only a 400 that names fields opens the list of what is missing. A 409, or a 400 with no
    // field errors, just shows its message in the bar.
    if (rechazo->statusCode() == 400 && !rechazo->errors().empty()) {
        TextosPorClave falta;
        for (const auto& [campo, mensaje] : rechazo->errors()) {
            falta.insertar(campo, mensaje);
        }
        // Must come before verLoQueFalta, so the server's complaints are handed over by the time
        // the list opens.
        emision.conFaltas(std::move(falta));
        QCoro::Task<void> lista = emision.verLoQueFalta();
        co_await lista;
    } else {
        showAppSnack(editor, rechazo->message(), true);
    }
    co_return false;
}

// Call once per editor and GuardadoDeBorrador: each call adds connections, so a second one would
// redraw twice per signal. The connections keep their own copy of redibujar and end with the
// editor.
void seguirGuardado(QWidget* editor, GuardadoDeBorrador* guardado,
                    const std::function<void()>& redibujar) {
    QObject::connect(guardado, &GuardadoDeBorrador::estadoCambiado, editor, redibujar);
    QObject::connect(guardado, &GuardadoDeBorrador::errorCambiado, editor, redibujar);
    QObject::connect(guardado, &GuardadoDeBorrador::bloqueadoCambiado, editor, redibujar);
    // One message bar per distinct refusal, not one per save.
    QObject::connect(guardado, &GuardadoDeBorrador::rechazado, editor,
                     [editor, guardado](const QString& texto) {
                         if (guardado->mostrarAhora(texto)) {
                             showAppSnack(editor, u"No se guardó el borrador: "_qs + texto, true);
                         }
                     });
}
