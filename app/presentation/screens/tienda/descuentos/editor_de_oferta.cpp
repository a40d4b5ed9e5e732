/*
 * Builds the form in which a discount or a coupon is created, changed or removed, and the dialog
 * that carries it. FormularioDeOferta supplies the frame, the error lines, the busy flag and the
 * course of a write, while EditorDeOferta fills the body and turns its fields into the JSON that
 * is sent. A subclass has to call empezarFormulario, add its fields and day blocks, call
 * cerrarFormulario and only then pintar. A write goes through empezarEscritura and then escribir,
 * which either spreads the failure over the form or emits terminar. That signal ends the dialog,
 * and the waiting abrirEditorDeOferta gets the outcome.
 */
#include "presentation/screens/tienda/descuentos/editor_de_oferta.h"

#include "core/errors/api_exception.h"
#include "core/tienda/ofertas.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "presentation/screens/tienda/descuentos/descuentos_tab.h"
#include "presentation/screens/tienda/descuentos/elegir_productos.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/preguntar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The dialog's results besides Rejected (dismissed).
constexpr int kHecho = 1;
// Neither value may be 0, which is QDialog::Rejected: esperarDialogoDeEditor tells the cross from
// a dismissal by this number alone.
constexpr int kCerrado = 2;

QLabel* ayudaDeCampoOferta(const QString& texto, QWidget* parent) {
    return notaPequena(texto, parent);
}

// Plain ASCII only, so "ñ" and accented letters are refused. Lower case passes because the code
// field turns it into capitals as it is typed.
bool esLetraDeCodigo(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

}  // namespace

// It judges one character at a time, so "1,,2" gets through; whether the whole text is a number is
// settled later, in montoLeido.
bool esCifraDeMonto(QChar c) {
    return c.isDigit() || c == u'.' || c == u',';
}

// The null is an explicit JSON value, so the key that receives it stays in the body instead of
// vanishing from it.
Json montoLeido(const QString& texto) {
    const std::optional<double> n = decimalTecleado(texto);
    return n ? Json(*n) : Json(nullptr);
}

QString numeroDeCampo(const std::optional<double>& valor) {
    if (!valor) {
        return {};
    }
    // Going through Dinero turns the double into whole cents, so the test for a round amount is
    // done on integers: 12.0 is 1200 cents and gives "12", while 12.5 is 1250, leaves 50 and takes
    // the text with decimals. Percentages pass here too, so 20 shows as "20".
    const Dinero d(*valor);
    if (d.centavos() % 100 == 0) {
        return QString::number(d.centavos() / 100);
    }
    return d.texto();
}

// Qt numbers the days from Monday as 1 to Sunday as 7. A Wednesday gives 7 - 3 = 4 days ahead, and
// a Sunday gives 0, the same day.
QDate esteDomingo(const QDate& hoy) {
    return hoy.addDays((7 - hoy.dayOfWeek()) % 7);
}

// The length of the month serves as its last day, so February ends on the 28th or the 29th
// according to the year.
QDate finDeMes(const QDate& hoy) {
    return QDate(hoy.year(), hoy.month(), hoy.daysInMonth());
}

// topeDeOferta works on a date and time, so the day goes in at midnight and the hour of the answer
// is dropped.
QDate topeDeDia(const QDate& hoy) {
    return topeDeOferta(QDateTime(hoy, QTime(0, 0))).date();
}

RangoDeFechas rangoDeOferta(const std::optional<QDate>& valor, const QDate& hoy,
                            const QDate& ultima) {
    // Without a value the picker starts from today. The limit is applied to date-times, so both
    // days are taken at midnight and only the day comes back: with 20 June stored and a limit of
    // 10 June, it opens on 10 June.
    const QDate actual = valor.value_or(hoy);
    const QDate inicial =
        dentroDelTope(QDateTime(actual, QTime(0, 0)), QDateTime(ultima, QTime(0, 0))).date();
    return RangoDeFechas{.primera = hoy.addDays(-365), .inicial = inicial, .ultima = ultima};
}

// `campo` may be null, for errors that belong to no single input. Then only the line changes, and
// it is hidden when there is no error so that it takes no room in the column.
void mostrarErrorDeCampo(QLabel* linea, QWidget* campo, const std::optional<QString>& error) {
    if (campo) {
        mostrarError(linea, campo, error);
        return;
    }
    linea->setText(error.value_or(QString()));
    linea->setVisible(error.has_value());
}

// No entry and an entry with empty text are different answers: only the first gives none, and
// mostrarErrorDeCampo decides by that whether its line is seen.
std::optional<QString> errorDeCampo(const QMap<QString, QString>& errores, const QString& clave) {
    const auto i = errores.find(clave);
    if (i == errores.end()) {
        return std::nullopt;
    }
    return *i;
}

// `sobre` owns the dialog, and the dialog owns the editor from here on, so deleting the dialog
// takes the form with it. The editor must already be fully built, because its size hint sets the
// opening height.
QDialog* dialogoDeEditor(QWidget* sobre, QWidget* editor, const QString& clave) {
    auto* dialogo = new QDialog(sobre);
    dialogo->setObjectName(clave);
    dialogo->setMaximumSize(520, 760);
    auto* columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(0, 0, 0, 0);
    editor->setParent(dialogo);
    columna->addWidget(editor);
    // As tall as the form asks, up to the limit; the body scrolls past it.
    const QWidget* ventana = sobre ? sobre->window() : nullptr;
    // The smallest of three heights wins. A form that asks for 500 gives 540; over a window 600
    // high the limit is 552, so 540 stands. Over a window 300 high the limit would be 252, but it
    // is raised to 320. Without a window only the 760 counts.
    const int alto = std::min({760, editor->sizeHint().height() + 40,
                               ventana ? std::max(320, ventana->height() - 48) : 760});
    dialogo->resize(520, alto);
    // It opens on the form's first field.
    if (auto* primero = editor->findChild<QLineEdit*>()) {
        // The zero timer puts the focus off until control is back in the event loop, when the
        // dialog has had its chance to appear. With the field as the timer's context, nothing runs
        // if the field is destroyed first.
        QTimer::singleShot(0, primero, [primero] { primero->setFocus(Qt::OtherFocusReason); });
    }
    return dialogo;
}

// The single place where the yes or no of `terminar` becomes a dialog result;
// esperarDialogoDeEditor makes the reverse translation, so the two must change together.
void terminarDialogoDeEditor(QDialog* dialogo, bool hecho) {
    dialogo->done(hecho ? kHecho : kCerrado);
}

QCoro::Task<std::optional<bool>> esperarDialogoDeEditor(QDialog* dialogo) {
    // The dialog can be destroyed during the wait, for instance along with its parent, and the
    // guarded pointer then reads null. deleteLater is used instead of delete because the wait may
    // resume while a signal from the editor inside the dialog is still being delivered.
    QPointer<QDialog> vivo(dialogo);
    const int resultado = co_await esperarDialogo(dialogo);
    if (vivo) {
        vivo->deleteLater();
    }
    if (resultado == kHecho) {
        co_return true;
    }
    if (resultado == kCerrado) {
        co_return false;
    }
    // Any other result counts as a dismissal, which callers can tell apart from the false given by
    // the cross.
    co_return std::nullopt;
}

// The object names are put together from `prefijo` and `palabra`: with "ed-" and "hasta" the block
// is "ed-hasta-bloque", the day button "ed-hasta" and a chip "ed-hasta-Hoy". Changing a chip's
// label therefore changes its name too.
BloqueDeDia::BloqueDeDia(const QString& prefijo, const QString& palabra, const QString& etiqueta,
                         std::vector<Atajo> atajos, bool borrable, QWidget* parent)
    : QWidget(parent), borrable_(borrable) {
    setObjectName(prefijo + palabra + QStringLiteral("-bloque"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    columna->addWidget(etiquetaDeCampo(etiqueta, this));
    if (!atajos.empty()) {
        auto* fila = new FilaQueSeParte(this, 8);
        for (Atajo& a : atajos) {
            auto* chip = new QPushButton(textoDeBoton(a.etiqueta), fila);
            chip->setObjectName(prefijo + palabra + u'-' + a.etiqueta);
            chip->setProperty("variante", "chip");
            // The shortcut is kept as a function and asked on each click, so a form left open past
            // midnight gives the new day. It is moved out of `atajos`, which this constructor owns
            // by value; the label has to be read before that only if it were moved as well. The
            // signal is emitted here because ponerDia is silent.
            connect(chip, &QPushButton::clicked, this, [this, dia = std::move(a.dia)] {
                ponerDia(dia());
                Q_EMIT cambiado();
            });
            fila->agregar(chip);
        }
        columna->addWidget(fila);
    }
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    boton_ = new QPushButton(this);
    boton_->setObjectName(prefijo + palabra);
    boton_->setProperty("variante", "outlined");
    boton_->setIcon(icono(Icono::calendario, palette().buttonText().color()));
    // The block doesn't open the picker itself: the last day allowed depends on the form, so it
    // only asks and the form answers through ponerDia.
    connect(boton_, &QPushButton::clicked, this, [this] { Q_EMIT elegirPedido(); });
    fila->addWidget(boton_);
    sinFecha_ = new QPushButton(QStringLiteral("Sin fecha"), this);
    sinFecha_->setObjectName(prefijo + palabra + QStringLiteral("-sin-fecha"));
    sinFecha_->setProperty("variante", "text");
    sinFecha_->setIcon(icono(Icono::cerrar, palette().buttonText().color()));
    connect(sinFecha_, &QPushButton::clicked, this, [this] {
        ponerDia(std::nullopt);
        Q_EMIT cambiado();
    });
    fila->addWidget(sinFecha_);
    fila->addStretch(1);
    columna->addLayout(fila);
    error_ = lineaDeError(this);
    error_->setObjectName(prefijo + palabra + QStringLiteral("-error"));
    columna->addWidget(error_);
    // Gives the day button its first text and hides "Sin fecha"; it must come after both buttons
    // and the error line exist.
    ponerDia(std::nullopt);
}

// Sets the day without emitting `cambiado`, so code that calls it repaints the form itself when
// needed. "Sin fecha" shows only while there is a day to drop and the block was made `borrable`.
void BloqueDeDia::ponerDia(std::optional<QDate> dia) {
    dia_ = std::move(dia);
    boton_->setText(dia_ ? diaBonito(*dia_) : QStringLiteral("Elegir fecha"));
    sinFecha_->setVisible(borrable_ && dia_.has_value());
}

void BloqueDeDia::ponerError(const std::optional<QString>& error) {
    // No field is passed, so an error shows its text under the block and the day button keeps its
    // look.
    mostrarErrorDeCampo(error_, nullptr, error);
}

void BloqueDeDia::ponerActivo(bool activo) {
    boton_->setEnabled(activo);
}

// Builds no widgets; the subclass's constructor does that through empezarFormulario and
// cerrarFormulario. Until then the pointers to the frame are null.
FormularioDeOferta::FormularioDeOferta(Clock& reloj, QString prefijo, QWidget* parent)
    : QWidget(parent), reloj_(reloj), prefijo_(std::move(prefijo)) {}

QVBoxLayout* FormularioDeOferta::empezarFormulario(const QString& titulo) {
    raiz_ = new QVBoxLayout(this);
    raiz_->setContentsMargins(24, 16, 16, 16);
    raiz_->setSpacing(12);
    auto* cabeza = new QHBoxLayout;
    QLabel* tituloVista = tituloDeTarjeta(titulo, this);
    tituloVista->setObjectName(prefijo_ + QStringLiteral("titulo"));
    cabeza->addWidget(tituloVista, 1);
    QToolButton* cerrar = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                                       prefijo_ + QStringLiteral("cerrar"), this);
    // The cross isn't tied to the busy flag, so the form can be closed while a write is still
    // running; escribir is ready to find it gone.
    connect(cerrar, &QToolButton::clicked, this, [this] { Q_EMIT terminar(false); });
    cabeza->addWidget(cerrar, 0, Qt::AlignTop);
    raiz_->addLayout(cabeza);
    // The body starts without a parent and joins the form in cerrarFormulario, when it is handed
    // to the scrolling widget. The header lies outside it and so stays in view.
    cuerpo_ = new QWidget;
    columna_ = new QVBoxLayout(cuerpo_);
    columna_->setContentsMargins(0, 0, 8, 0);
    columna_->setSpacing(8);
    return columna_;
}

// Call it once the subclass has added its fields: the failure line is appended to the column at
// this point and would otherwise end up above them.
void FormularioDeOferta::cerrarFormulario(bool conQuitar) {
    errorPie_ = rotulo(QString(), cuerpo_, "error");
    errorPie_->setObjectName(prefijo_ + QStringLiteral("error"));
    columna_->addWidget(errorPie_);
    columna_->addStretch(1);
    raiz_->addWidget(new DesplazableAMedida(cuerpo_, this), 1);
    raiz_->addWidget(lineaDivisoria(this));
    auto* acciones = new QHBoxLayout;
    // Without this button `quitar_` stays null, which is why pintarEstado tests it before use.
    if (conQuitar) {
        quitar_ = new QPushButton(QStringLiteral("Quitar"), this);
        quitar_->setObjectName(prefijo_ + QStringLiteral("quitar"));
        quitar_->setProperty("variante", "text");
        quitar_->setProperty("error", true);
        quitar_->setIcon(icono(Icono::papelera, palette().buttonText().color()));
        connect(quitar_, &QPushButton::clicked, this, [this] { quitar(); });
        acciones->addWidget(quitar_);
    }
    acciones->addStretch(1);
    guardar_ = new QPushButton(QStringLiteral("Guardar"), this);
    guardar_->setObjectName(prefijo_ + QStringLiteral("guardar"));
    guardar_->setProperty("variante", "filled");
    guardar_->setIcon(icono(Icono::visto, Qt::white));
    // The virtual call reaches the subclass's guardar. The returned task is dropped, and the
    // coroutine runs on by itself, as QCoro tasks do.
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    acciones->addWidget(guardar_);
    raiz_->addLayout(acciones);
}

// `clave` has to match the key under which a failed save reports the field, since pintarEstado
// looks the error up by it. The line and its field are stored under the same key; a null `campo`
// is allowed. Using a key twice would leave the first line out of later repaints.
void FormularioDeOferta::lineaDeErrorDe(const QString& clave, QWidget* campo, QVBoxLayout* donde,
                                        QWidget* padre) {
    QLabel* linea = lineaDeError(padre);
    linea->setObjectName(prefijo_ + QStringLiteral("error-") + clave);
    lineas_[clave] = linea;
    campos_[clave] = campo;
    donde->addWidget(linea);
}

// Needs the body from empezarFormulario as parent. The caller must keep the result in `hasta_` or
// `desde_` and connect `elegirPedido` itself, because each day has its own limit; only the repaint
// after a change is wired here.
BloqueDeDia* FormularioDeOferta::bloqueDeDia(const QString& palabra, const QString& etiqueta,
                                             std::vector<BloqueDeDia::Atajo> atajos, bool borrable,
                                             std::optional<QDate> dia, QVBoxLayout* donde) {
    auto* bloque =
        new BloqueDeDia(prefijo_, palabra, etiqueta, std::move(atajos), borrable, cuerpo_);
    bloque->ponerDia(std::move(dia));
    connect(bloque, &BloqueDeDia::cambiado, this, [this] { pintar(); });
    donde->addWidget(bloque);
    return bloque;
}

// Puts the stored state on screen and changes none of it. A key in `menos` is hidden but stays in
// `errores_`, so its text returns once the line applies again. The day errors go to the blocks,
// which have lines of their own. Both blocks and the foot must exist, as they are used without a
// null test.
void FormularioDeOferta::pintarEstado(const QStringList& menos) {
    for (auto i = lineas_.begin(); i != lineas_.end(); ++i) {
        const std::optional<QString> error =
            menos.contains(i.key()) ? std::nullopt : errorDeCampo(errores_, i.key());
        mostrarErrorDeCampo(i.value(), campos_.value(i.key()), error);
    }
    hasta_->ponerError(errorDeCampo(errores_, QStringLiteral("hasta")));
    desde_->ponerError(errorDeCampo(errores_, QStringLiteral("desde")));
    errorPie_->setText(error_.value_or(QString()));
    errorPie_->setVisible(error_.has_value());
    guardar_->setEnabled(!ocupado_);
    if (quitar_) {
        quitar_->setEnabled(!ocupado_);
    }
}

QDate FormularioDeOferta::hoy() const {
    // The conversion to local time comes before the day is taken: at 20:00 in a zone six hours
    // behind UTC, the UTC date is already tomorrow.
    return reloj_.ahora().toLocalTime().date();
}

// The test and the setting of the flag happen with no wait between them, so two quick taps can't
// both pass. A caller that gets true must go on to escribir, which is where the flag is cleared
// again.
bool FormularioDeOferta::empezarEscritura(bool guardando) {
    if (ocupado_) {
        return false;
    }
    // A removal is busy like a save: a second tap would send a second removal.
    ocupado_ = true;
    // Only a save clears the field errors, since a removal says nothing about the values typed;
    // the failure at the foot goes in both cases.
    if (guardando) {
        errores_.clear();
    }
    error_.reset();
    pintar();
    return true;
}

// `escritura` is already under way when it arrives, because a QCoro task starts as soon as its
// coroutine is called. Callers therefore have to pass empezarEscritura before they create it, not
// just before this wait.
QCoro::Task<void> FormularioDeOferta::escribir(QCoro::Task<void> escritura, bool guardando) {
    const QPointer<FormularioDeOferta> vivo(this);
    bool hecho = false;
    try {
        co_await std::move(escritura);
        hecho = true;
    } catch (const ApiException& e) {
        // After a failed save the field errors win: with a text for "codigo" that line shows it
        // and the foot stays empty, while without any field error the general message goes to the
        // foot. After a failed removal the message goes to the foot and the field errors are left
        // as they were.
        if (vivo && guardando) {
            errores_.clear();
            for (const auto& [campo, texto] : e.errors()) {
                errores_[campo] = texto;
            }
            error_ = errores_.isEmpty() ? std::optional<QString>(e.message()) : std::nullopt;
        } else if (vivo) {
            error_ = e.message();
        }
    } catch (const std::exception& e) {
        // Noted even when the form is gone; only the text on screen depends on `vivo`.
        anotar(guardando ? "No se guardó la oferta:" : "No se quitó la oferta:", e);
        if (vivo) {
            error_ = guardando ? QStringLiteral("No se pudo guardar. Inténtalo otra vez.")
                               : QStringLiteral("No se pudo quitar. Inténtalo otra vez.");
        }
    }
    // The dialog may have been closed and deleted during the write, so no member may be touched
    // before this test.
    if (!vivo) {
        co_return;
    }
    ocupado_ = false;
    pintar();
    // The signal comes last because it may end the dialog and, with it, this form: nothing reads a
    // member afterwards. On failure it isn't emitted, so the form stays open with its fields
    // intact for another try.
    if (hecho) {
        Q_EMIT terminar(true);
    }
}

QCoro::Task<void> FormularioDeOferta::preguntarYQuitar(Pregunta pregunta) {
    const QPointer<FormularioDeOferta> vivo(this);
    const bool si = co_await preguntar(this, std::move(pregunta));
    // The order matters. A form that is gone must not be asked anything, a "no" must not leave it
    // busy, and empezarEscritura looks at the flag again in case another write began while the
    // question was open.
    if (!vivo || !si || !empezarEscritura(false)) {
        co_return;
    }
    // Called only after the answer and the busy flag, since calling it already sends the removal.
    QCoro::Task<void> borrado = borrar();
    co_await escribir(std::move(borrado), false);
}

// Both the form and the block are watched during the wait. A picker closed without a choice gives
// no day and the old one stays; dropping a day is the job of "Sin fecha". The parameters are taken
// by value because the coroutine outlives the call that started it.
QCoro::Task<void> FormularioDeOferta::elegirDia(BloqueDeDia* bloque, QDate ultima, QString ayuda) {
    const QPointer<FormularioDeOferta> vivo(this);
    const QPointer<BloqueDeDia> bloqueVivo(bloque);
    RangoDeFechas rango = rangoDeOferta(bloque->dia(), hoy(), ultima);
    QString clave = prefijo_ + QStringLiteral("fecha");
    const std::optional<QDate> dia =
        co_await ::elegirFecha(this, std::move(ayuda), rango, std::move(clave));
    if (!vivo || !bloqueVivo || !dia) {
        co_return;
    }
    bloqueVivo->ponerDia(*dia);
    pintar();
}

EditorDeOferta::EditorDeOferta(TiendaRemoteDataSource& tienda, Clock& reloj, DatosDelEditor datos,
                               QWidget* parent)
    : FormularioDeOferta(reloj, QStringLiteral("ed-"), parent),
      tienda_(tienda),
      d_(std::move(datos)) {
    setObjectName(QStringLiteral("editor-de-oferta"));
    nuevo_ = !d_.descuento && !d_.cuponActual;
    // Points at the part common to discounts and coupons inside `d_`, not inside `datos`, which
    // has just been moved from. It is null for a new record, and every use below falls back to a
    // default then.
    const ConAlcance* r = d_.descuento     ? static_cast<const ConAlcance*>(&*d_.descuento)
                          : d_.cuponActual ? static_cast<const ConAlcance*>(&*d_.cuponActual)
                                           : nullptr;
    tipo_ = r ? r->tipo : QStringLiteral("porcentaje");
    alcance_ = r ? r->alcance : QStringLiteral("todo");
    if (r) {
        categoriaId_ = r->categoriaId;
        // Only the ids are kept, as the picker and the body sent work with ids.
        for (const ProductoElegido& p : r->productos) {
            productos_.append(p.id);
        }
        activo_ = r->activo;
    }
    unoPorCliente_ = d_.cuponActual && d_.cuponActual->unoPorCliente;
    const bool cupon = d_.cupon;

    QString titulo;
    if (cupon) {
        titulo = d_.cuponActual ? QStringLiteral("Cupón ") + d_.cuponActual->codigo
                                : QStringLiteral("Nuevo cupón");
    } else {
        titulo = d_.descuento ? d_.descuento->nombre : QStringLiteral("Nuevo descuento");
    }
    QVBoxLayout* c = empezarFormulario(titulo);
    QWidget* cuerpo = c->parentWidget();
    // For lines that sit directly in the main column. "valor" and "categoriaId" use lineaDeErrorDe
    // with their own block instead, so that hiding the block hides the line too.
    const auto conError = [&](const QString& clave, QWidget* campo) {
        lineaDeErrorDe(clave, campo, c, cuerpo);
    };

    if (cupon) {
        c->addWidget(etiquetaDeCampo(QStringLiteral("Código"), cuerpo));
        codigo_ = new QLineEdit(cuerpo);
        codigo_->setObjectName(QStringLiteral("ed-codigo"));
        codigo_->setPlaceholderText(QStringLiteral("MAMA20"));
        soloCaracteres(codigo_, esLetraDeCodigo, 20);
        // setText fires this handler again, but the text is then already in capitals, so the
        // second pass stops there. setText also sends the cursor to the end, hence the saved
        // position: a letter typed in the middle of "MAMA" leaves the cursor just after it.
        // Capitals of ASCII letters keep the length, so the position stays valid.
        connect(codigo_, &QLineEdit::textChanged, this, [this](const QString& t) {
            const QString mayus = t.toUpper();
            if (mayus != t) {
                const int cursor = codigo_->cursorPosition();
                codigo_->setText(mayus);
                codigo_->setCursorPosition(cursor);
            }
        });
        // Set after the connection, so a stored code goes through the same change to capitals.
        codigo_->setText(d_.cuponActual ? d_.cuponActual->codigo : QString());
        c->addWidget(codigo_);
        c->addWidget(ayudaDeCampoOferta(
            QStringLiteral("Letras y números, sin espacios. Es el que escribe el cliente."),
            cuerpo));
        conError(QStringLiteral("codigo"), codigo_);
    } else {
        c->addWidget(etiquetaDeCampo(QStringLiteral("Nombre"), cuerpo));
        nombre_ = new QLineEdit(cuerpo);
        nombre_->setObjectName(QStringLiteral("ed-nombre"));
        nombre_->setPlaceholderText(QStringLiteral("Día de la madre"));
        nombre_->setMaxLength(60);
        nombre_->setText(d_.descuento ? d_.descuento->nombre : QString());
        c->addWidget(nombre_);
        c->addWidget(
            ayudaDeCampoOferta(QStringLiteral("Para ti; en la página sale como «−20 %»."), cuerpo));
        conError(QStringLiteral("nombre"), nombre_);
    }

    c->addWidget(etiquetaDeCampo(QStringLiteral("Cuánto"), cuerpo));
    QList<Opcion> tipos{
        {QStringLiteral("porcentaje"), QStringLiteral("Porcentaje"),
         QStringLiteral("ed-tipo-porcentaje")},
        {QStringLiteral("monto"), QStringLiteral("Monto"), QStringLiteral("ed-tipo-monto")}};
    // Free shipping is offered for coupons only, so a new discount can't end up with that type.
    if (cupon) {
        tipos.append({QStringLiteral("envio_gratis"), QStringLiteral("Envío gratis"),
                      QStringLiteral("ed-tipo-envio_gratis")});
    }
    auto* chipsTipo = new ChoiceChips(tipos, false, cuerpo);
    chipsTipo->partirEnLineas(8);
    chipsTipo->setSeleccion(tipo_);
    // An empty selection is ignored, so `tipo_` keeps its last value and datos has a type to send.
    connect(chipsTipo, &ChoiceChips::seleccionCambiada, this, [this](const QString& v) {
        if (!v.isEmpty()) {
            tipo_ = v;
        }
        pintar();
    });
    c->addWidget(chipsTipo);

    // Label, field, help and error line share one widget, so pintar can take them away together
    // when the type has no value.
    bloqueValor_ = new QWidget(cuerpo);
    auto* bv = new QVBoxLayout(bloqueValor_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(4);
    etiquetaValor_ = etiquetaDeCampo(QString(), bloqueValor_);
    bv->addWidget(etiquetaValor_);
    auto* filaValor = new QHBoxLayout;
    prefijoValor_ = textoPlano(QStringLiteral("$ "), bloqueValor_);
    filaValor->addWidget(prefijoValor_);
    valor_ = new QLineEdit(bloqueValor_);
    valor_->setObjectName(QStringLiteral("ed-valor"));
    valor_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    soloCaracteres(valor_, esCifraDeMonto, 12);
    valor_->setText(r ? numeroDeCampo(r->valor) : QString());
    filaValor->addWidget(valor_, 1);
    sufijoValor_ = textoPlano(QStringLiteral("%"), bloqueValor_);
    filaValor->addWidget(sufijoValor_);
    bv->addLayout(filaValor);
    ayudaValor_ = ayudaDeCampoOferta(QString(), bloqueValor_);
    bv->addWidget(ayudaValor_);
    lineaDeErrorDe(QStringLiteral("valor"), valor_, bv, bloqueValor_);
    c->addWidget(bloqueValor_);

    c->addWidget(etiquetaDeCampo(QStringLiteral("En qué"), cuerpo));
    auto* chipsAlcance =
        new ChoiceChips({{QStringLiteral("todo"), QStringLiteral("Toda la tienda"),
                          QStringLiteral("ed-alcance-todo")},
                         {QStringLiteral("categoria"), QStringLiteral("Una categoría"),
                          QStringLiteral("ed-alcance-categoria")},
                         {QStringLiteral("productos"), QStringLiteral("Productos"),
                          QStringLiteral("ed-alcance-productos")}},
                        false, cuerpo);
    chipsAlcance->partirEnLineas(8);
    chipsAlcance->setSeleccion(alcance_);
    connect(chipsAlcance, &ChoiceChips::seleccionCambiada, this, [this](const QString& v) {
        if (!v.isEmpty()) {
            alcance_ = v;
        }
        pintar();
    });
    c->addWidget(chipsAlcance);

    bloqueCategoria_ = new QWidget(cuerpo);
    auto* bc = new QVBoxLayout(bloqueCategoria_);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(4);
    bc->addWidget(etiquetaDeCampo(QStringLiteral("Categoría"), bloqueCategoria_));
    categoria_ = new Desplegable(bloqueCategoria_);
    categoria_->setObjectName(QStringLiteral("ed-categoria"));
    for (const CategoriaProducto& cat : d_.categorias) {
        categoria_->addItem(cat.nombre, cat.id);
    }
    // A stored category that isn't in the list leaves nothing selected, as findData gives -1, but
    // `categoriaId_` keeps its id and is still sent until another one is picked.
    categoria_->setCurrentIndex(categoriaId_ ? categoria_->findData(*categoriaId_) : -1);
    connect(categoria_, &Desplegable::activated, this, [this](int i) {
        categoriaId_ = categoria_->itemData(i).toString();
        pintar();
    });
    bc->addWidget(categoria_);
    lineaDeErrorDe(QStringLiteral("categoriaId"), categoria_, bc, bloqueCategoria_);
    c->addWidget(bloqueCategoria_);

    botonProductos_ = new QPushButton(cuerpo);
    botonProductos_->setObjectName(QStringLiteral("ed-productos"));
    botonProductos_->setProperty("variante", "outlined");
    botonProductos_->setIcon(icono(Icono::lista, palette().buttonText().color()));
    connect(botonProductos_, &QPushButton::clicked, this, [this] { elegirProductos(); });
    c->addWidget(botonProductos_, 0, Qt::AlignLeft);
    // There is no input to mark, only the line. It lies in the main column and doesn't vanish with
    // the button, so pintar has to name it in `menos`.
    conError(QStringLiteral("productoIds"), nullptr);

    std::vector<BloqueDeDia::Atajo> atajos{{QStringLiteral("Hoy"),
                                            [this] {
                                                return hoy();
                                            }},
                                           {QStringLiteral("Este domingo"),
                                            [this] {
                                                return esteDomingo(hoy());
                                            }},
                                           {QStringLiteral("Fin de mes"), [this] {
                                                return finDeMes(hoy());
                                            }}};
    // Only a coupon can go back to having no last day. A discount's block offers no "Sin fecha",
    // so a day once set can only be replaced.
    hasta_ = bloqueDeDia(QStringLiteral("hasta"),
                         cupon ? QStringLiteral("Hasta (opcional)") : QStringLiteral("Hasta"),
                         std::move(atajos), /*borrable=*/cupon, r ? r->hasta : std::nullopt, c);
    connect(hasta_, &BloqueDeDia::elegirPedido, this, [this] { elegirFecha(true); });
    desde_ = bloqueDeDia(QStringLiteral("desde"),
                         QStringLiteral("Desde (opcional: si no, desde hoy)"), {},
                         /*borrable=*/true, r ? r->desde : std::nullopt, c);
    connect(desde_, &BloqueDeDia::elegirPedido, this, [this] { elegirFecha(false); });

    // `minimo_` and `limite_` exist only for a coupon and stay null for a discount; datos reads
    // them under the same flag.
    if (cupon) {
        auto* izquierda = new QWidget;
        auto* iz = new QVBoxLayout(izquierda);
        iz->setContentsMargins(0, 0, 0, 0);
        iz->setSpacing(4);
        iz->addWidget(etiquetaDeCampo(QStringLiteral("Compra mínima (opcional)"), izquierda));
        auto* filaMinimo = new QHBoxLayout;
        filaMinimo->addWidget(textoPlano(QStringLiteral("$ "), izquierda));
        minimo_ = new QLineEdit(izquierda);
        minimo_->setObjectName(QStringLiteral("ed-minimo"));
        minimo_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        soloCaracteres(minimo_, esCifraDeMonto, 12);
        minimo_->setText(d_.cuponActual ? numeroDeCampo(d_.cuponActual->minimo) : QString());
        filaMinimo->addWidget(minimo_, 1);
        iz->addLayout(filaMinimo);
        lineaDeErrorDe(QStringLiteral("minimo"), minimo_, iz, izquierda);
        auto* derecha = new QWidget;
        auto* de = new QVBoxLayout(derecha);
        de->setContentsMargins(0, 0, 0, 0);
        de->setSpacing(4);
        de->addWidget(etiquetaDeCampo(QStringLiteral("Cuántas veces (opcional)"), derecha));
        limite_ = new QLineEdit(derecha);
        limite_->setObjectName(QStringLiteral("ed-limite"));
        limite_->setInputMethodHints(Qt::ImhDigitsOnly);
        // Nine digits at most, so the largest limit is 999999999, which the conversion in datos
        // holds with ease.
        soloCaracteres(
            limite_, [](QChar ch) { return ch.isDigit(); }, 9);
        if (d_.cuponActual && d_.cuponActual->limiteUsos) {
            limite_->setText(QString::number(*d_.cuponActual->limiteUsos));
        }
        de->addWidget(limite_);
        de->addWidget(ayudaDeCampoOferta(QStringLiteral("Vacío: sin límite."), derecha));
        lineaDeErrorDe(QStringLiteral("limiteUsos"), limite_, de, derecha);
        c->addWidget(new ParDeCampos(izquierda, derecha, cuerpo));
        auto* uno =
            new SwitchRow(QStringLiteral("Una vez por cliente"),
                          QStringLiteral("Se mira el teléfono que deja en el pedido."), cuerpo);
        uno->setObjectName(QStringLiteral("ed-uno-por-cliente"));
        uno->setChecked(unoPorCliente_);
        connect(uno, &SwitchRow::toggled, this, [this](bool b) { unoPorCliente_ = b; });
        c->addWidget(uno);
    }
    // A new record has no switch and is sent as active.
    if (!nuevo_) {
        auto* activo =
            new SwitchRow(QStringLiteral("Encendido"),
                          QStringLiteral("Apagado no se aplica, pero se guarda."), cuerpo);
        activo->setObjectName(QStringLiteral("ed-activo"));
        activo->setChecked(activo_);
        connect(activo, &SwitchRow::toggled, this, [this](bool b) { activo_ = b; });
        c->addWidget(activo);
    }
    cerrarFormulario(!nuevo_);
    // Last on purpose: it touches the blocks, the foot and the actions made above, and gives the
    // value label and the products button their first text.
    pintar();
}

// Derives what is visible from `tipo_`, `alcance_` and `productos_`, and may be called any number
// of times. Hidden fields keep their text: going from an amount to free shipping and back brings
// the amount back, though datos leaves it out meanwhile.
void EditorDeOferta::pintar() {
    const bool envio = tipo_ == u"envio_gratis";
    bloqueValor_->setVisible(!envio);
    const bool porcentaje = tipo_ == u"porcentaje";
    etiquetaValor_->setText(porcentaje ? QStringLiteral("Porcentaje") : QStringLiteral("Monto"));
    prefijoValor_->setVisible(tipo_ == u"monto");
    sufijoValor_->setVisible(porcentaje);
    ayudaValor_->setVisible(tipo_ == u"monto");
    ayudaValor_->setText(d_.cupon ? QStringLiteral("Se resta del total de lo que entra.")
                                  : QStringLiteral("Se resta del precio de cada uno."));
    bloqueCategoria_->setVisible(alcance_ == u"categoria");
    botonProductos_->setVisible(alcance_ == u"productos");
    botonProductos_->setText(productos_.isEmpty() ? QStringLiteral("Elegir productos")
                                                  : QString::number(productos_.size()) +
                                                        QStringLiteral(" elegidos"));
    // The product line is kept hidden unless products are the scope. The lines for the value and
    // the category need no such entry, as they go with their blocks.
    pintarEstado(alcance_ == u"productos" ? QStringList() : QStringList{u"productoIds"_qs});
}

Json EditorDeOferta::datos() const {
    Json cuerpo = Json::object();
    if (d_.cupon) {
        cuerpo["codigo"] = utf8(codigo_->text().trimmed().toUpper());
    } else {
        cuerpo["nombre"] = utf8(nombre_->text().trimmed());
    }
    cuerpo["tipo"] = utf8(tipo_);
    cuerpo["valor"] = tipo_ == u"envio_gratis" ? Json(nullptr) : montoLeido(valor_->text());
    cuerpo["alcance"] = utf8(alcance_);
    cuerpo["categoriaId"] =
        alcance_ == u"categoria" && categoriaId_ ? Json(utf8(*categoriaId_)) : Json(nullptr);
    cuerpo["productoIds"] = alcance_ == u"productos" ? listaDeTextos(productos_) : Json::array();
    cuerpo["desde"] = diaDeOfertaComoJson(desde_->dia());
    cuerpo["hasta"] = diaDeOfertaComoJson(hasta_->dia());
    if (d_.cupon) {
        const QString minimo = minimo_->text().trimmed();
        cuerpo["minimo"] = minimo.isEmpty() ? Json(nullptr) : montoLeido(minimo);
        // An empty field fails the conversion and leaves `entero` false, which sends null for no
        // limit; "25" sends the number 25. Testing the flag and not the number keeps a typed 0
        // distinct from an empty field.
        bool entero = false;
        const qint64 limite = limite_->text().trimmed().toLongLong(&entero);
        cuerpo["limiteUsos"] = entero ? Json(limite) : Json(nullptr);
        cuerpo["unoPorCliente"] = unoPorCliente_;
    }
    cuerpo["activo"] = nuevo_ ? true : activo_;
    return cuerpo;
}

// A stored record passes its id and a new one passes none. The record that comes back isn't used:
// for the form, success is simply that no exception was thrown, and escribir catches those that
// are.
QCoro::Task<void> EditorDeOferta::enviar_(Json cuerpo) {
    if (d_.cupon) {
        std::optional<QString> id =
            d_.cuponActual ? std::optional<QString>(d_.cuponActual->id) : std::nullopt;
        const CuponTienda guardado = co_await tienda_.guardarCupon(std::move(cuerpo), id);
        Q_UNUSED(guardado);
        co_return;
    }
    std::optional<QString> id =
        d_.descuento ? std::optional<QString>(d_.descuento->id) : std::nullopt;
    const DescuentoTienda guardado = co_await tienda_.guardarDescuento(std::move(cuerpo), id);
    Q_UNUSED(guardado);
}

QCoro::Task<void> EditorDeOferta::guardar() {
    if (!empezarEscritura(true)) {
        co_return;
    }
    // The body is read once, here. The fields stay editable during the write, so what is typed
    // after this point isn't part of it.
    QCoro::Task<void> escritura = enviar_(datos());
    co_await escribir(std::move(escritura), true);
}

QCoro::Task<void> EditorDeOferta::borrar() {
    // Reads the optionals without a test. That holds because quitar turns new records away and
    // because `cupon` must agree with the record given: a coupon with the flag set, a discount
    // without it.
    QString id = d_.cupon ? d_.cuponActual->id : d_.descuento->id;
    if (d_.cupon) {
        co_await tienda_.quitarCupon(std::move(id));
    } else {
        co_await tienda_.quitarDescuento(std::move(id));
    }
}

QCoro::Task<void> EditorDeOferta::quitar() {
    // The busy test here only spares a pointless question; preguntarYQuitar tests again after the
    // answer. The test for a new record is what lets the code below read the stored one.
    if (ocupado_ || nuevo_) {
        co_return;
    }
    Pregunta pregunta;
    if (d_.cupon) {
        pregunta.titulo =
            QStringLiteral("¿Quitar el cupón ") + d_.cuponActual->codigo + QStringLiteral("?");
        pregunta.texto = QStringLiteral(
            "Solo se puede quitar si nunca se usó. Si ya se usó, "
            "apágalo: así se guardan los pedidos que lo llevan.");
    } else {
        pregunta.titulo = QStringLiteral("¿Quitar «") + d_.descuento->nombre + QStringLiteral("»?");
        pregunta.texto = QStringLiteral(
            "Los precios vuelven a ser los de siempre. Los pedidos ya "
            "hechos no cambian.");
    }
    pregunta.si = QStringLiteral("Quitar");
    pregunta.peligro = true;
    pregunta.clave = QStringLiteral("ed-quitar");
    co_await preguntarYQuitar(std::move(pregunta));
}

QCoro::Task<void> EditorDeOferta::elegirFecha(bool hasta) {
    const QDate hoyDia = hoy();
    // Only a discount's last day is held to topeDeDia. A coupon's last day, and the first day of
    // either, may lie up to 730 days ahead.
    const QDate ultima = hasta && !d_.cupon ? topeDeDia(hoyDia) : hoyDia.addDays(730);
    co_await elegirDia(hasta ? hasta_ : desde_, ultima,
                       hasta ? QStringLiteral("Hasta") : QStringLiteral("Desde"));
}

QCoro::Task<void> EditorDeOferta::elegirProductos() {
    const QPointer<EditorDeOferta> vivo(this);
    // Copies are handed over, so `d_.productos` is still there for the next opening and
    // `productos_` is unchanged if the picker is cancelled.
    std::vector<Producto> todos = d_.productos;
    QStringList elegidos = productos_;
    // The leading "::" is needed: without it the name would mean this method and not the free
    // function that opens the picker.
    const std::optional<QStringList> nuevos =
        co_await ::elegirProductos(this, std::move(todos), std::move(elegidos));
    // Cancelling gives no list and keeps the selection, whereas an empty list is a real answer and
    // clears it.
    if (!vivo || !nuevos) {
        co_return;
    }
    productos_ = *nuevos;
    pintar();
}

QCoro::Task<std::optional<bool>> abrirEditorDeOferta(QWidget* sobre, TiendaRemoteDataSource& tienda,
                                                     Clock& reloj, DatosDelEditor datos) {
    // Made without a parent because dialogoDeEditor adopts it right after. The editor holds
    // `tienda` and `reloj` by reference, so both must outlive the dialog and a write still running
    // when it closes.
    auto* editor = new EditorDeOferta(tienda, reloj, std::move(datos));
    QDialog* dialogo = dialogoDeEditor(sobre, editor, QStringLiteral("editor-de-oferta-dialogo"));
    // With the dialog as context, the connection ends with it and the captured pointer isn't used
    // after its deletion.
    QObject::connect(editor, &EditorDeOferta::terminar, dialogo,
                     [dialogo](bool hecho) { terminarDialogoDeEditor(dialogo, hecho); });
    const std::optional<bool> resultado = co_await esperarDialogoDeEditor(dialogo);
    co_return resultado;
}
