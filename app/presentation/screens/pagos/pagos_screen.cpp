/*
 * Shows the payment history one page at a time, filtered by state, and opens two forms over it:
 * one for an existing payment, one for a new payment or a free trial. Both forms talk to the
 * server through their own PagosRemoteDataSource and end their sheet themselves; the history then
 * reloads, so the list comes from the server and is not patched locally. The work runs in
 * coroutines that may outlive their widget, so each holds a QPointer to it and tests it after
 * waiting. Loads that can overlap carry a number, and a late answer from an older one is dropped.
 * What a person may do depends on the payment's state and on the reviewer flag.
 */
#include "presentation/screens/pagos/pagos_screen.h"

#include "core/archivos/elegir_archivo.h"
#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "data/datasources/pagos_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/visor_de_foto.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <utility>

namespace {

// These words serve both as the text shown in the filter and as the value passed to historial, so
// changing one changes the request as well. The order here is the order in the drop-down.
const char* const kEstadosDePago[] = {"todos",     "pendiente", "aprobado",
                                      "rechazado", "borrador",  "anulado"};

// Side in pixels of the square a photo is fitted into, keeping its proportions: a 1600 x 1200
// photo gets a 320 x 240 box, and a 600 x 1200 one gets 160 x 320.
constexpr int kLadoDeFotoDePago = 320;
// The receipt's photo is zoomed up to five times its fitted size.
constexpr double kZoomDeFotoDePago = 5.0;

// Both forms pass this list to ElegirArchivo, so a draft accepts the same kinds of file whether
// the photo is added while registering it or later from its detail.
QStringList tiposDeFotoDePago() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp")};
}

// One payment's detail: what the server says of it, its photos, and the actions of its state
// and the screen's mode. Every action closes it once it went through.
class DetalleDePago : public QWidget {
public:
    // The rows and buttons are decided once, from the state the payment had when the form was
    // opened; nothing here rebuilds them. That holds because an action that goes through ends the
    // sheet, and the next opening starts from the reloaded list. The parameter is moved into
    // pago_, so the body must read pago_ and not pago.
    DetalleDePago(ApiClient& api, PagoRegistrado pago, bool revisor, FileSelector* selector)
        : datos_(api), pago_(std::move(pago)), revisor_(revisor), selector_(selector) {
        setObjectName(QStringLiteral("pago-detalle"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(24, 24, 24, 24);
        columna->setSpacing(8);
        columna->addWidget(tituloDeTarjeta(
            pago_.empresa + QStringLiteral(" · ") + centavos(pago_.totalCents), this));
        auto* cuerpo = new QWidget;
        auto* dentro = new QVBoxLayout(cuerpo);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(8);
        // presentado is optional and falls back to a fixed text, so its line is present even
        // without a name. The reviewer and the service end below are added only when they have a
        // value, which avoids labels with nothing after them.
        QString datos = pago_.estado + QStringLiteral(" · ") + pago_.periodo +
                        QStringLiteral(" · ") + pago_.metodo + QStringLiteral("\nReferencia: ") +
                        pago_.referencia + QStringLiteral("\nPresentado por: ") +
                        pago_.presentado.value_or(QStringLiteral("Registro anterior"));
        if (pago_.revisado) {
            datos += QStringLiteral("\nRevisado por: ") + *pago_.revisado;
        }
        if (pago_.vigenteHasta) {
            datos += QStringLiteral("\nServicio vigente hasta: ") + *pago_.vigenteHasta;
        }
        QLabel* lineas = rotulo(datos, this);
        lineas->setObjectName(QStringLiteral("pago-datos"));
        dentro->addWidget(lineas);
        if (pago_.motivo) {
            QLabel* motivo = rotulo(*pago_.motivo, this, "apagado");
            motivo->setObjectName(QStringLiteral("pago-motivo"));
            dentro->addWidget(motivo);
        }
        // Left empty here and filled by cargarFotos at the end of the constructor. Keeping the
        // photos in a layout of their own lets them be replaced without moving the rows around
        // them.
        fotos_ = new QVBoxLayout;
        fotos_->setSpacing(8);
        dentro->addLayout(fotos_);
        const bool pendiente = pago_.estado == u"pendiente";
        const bool borrador = pago_.estado == u"borrador";
        // Photos can be added only to a draft, and only with a file selector at hand: agregarFoto
        // dereferences selector_ without testing it, so this condition is what protects that call.
        if (borrador && selector_) {
            agregarFoto_ = boton("pago-agregar-foto", QStringLiteral("Añadir foto"), "tonal");
            connect(agregarFoto_, &QPushButton::clicked, this, [this] { agregarFoto(); });
            dentro->addWidget(agregarFoto_, 0, Qt::AlignLeft);
        }
        if (pendiente && revisor_) {
            dentro->addWidget(rotulo(
                QStringLiteral("Confirma solo después de comprobar que el dinero fue recibido. "
                               "Se activará la mensualidad y contará para las comisiones."),
                this, "aviso-ambar"));
        }
        // Made empty and hidden; ponerError shows it when an action fails and hides it again when
        // the next one starts. It sits inside the scrolled body, while the buttons stay outside it
        // and remain reachable with many photos.
        error_ = rotulo(QString(), this, "error");
        error_->setObjectName(QStringLiteral("pago-error"));
        error_->hide();
        dentro->addWidget(error_);

        columna->addWidget(new DesplazableAMedida(cuerpo, this), 1);

        auto* acciones = new QHBoxLayout;
        acciones->addStretch();
        // The buttons follow the state. A reviewer can void an approved payment, and reject or
        // approve a pending one; a draft can be sent by whoever opens it. A rejected or voided
        // payment is left with the close button alone.
        if (pago_.estado == u"aprobado" && revisor_) {
            QPushButton* anular = boton("pago-anular", QStringLiteral("Anular pago"), "peligro");
            connect(anular, &QPushButton::clicked, this, [this] {
                // The lambda takes the reason as a parameter because it is not known yet:
                // conMotivo asks for it first and calls the lambda only when one was given.
                conMotivo(QStringLiteral("Anular pago y recalcular el acceso"),
                          QStringLiteral("Motivo de anulación"), QStringLiteral("Anular pago"),
                          [this](QString motivo) { return datos_.anular(pago_.id, motivo); });
            });
            acciones->addWidget(anular);
        }
        QPushButton* cerrar = boton("pago-cerrar", QStringLiteral("Cerrar"), "text");
        connect(cerrar, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        acciones->addWidget(cerrar);
        if (borrador) {
            QPushButton* enviar =
                boton("pago-enviar", QStringLiteral("Verificado: enviar a revisión"), "filled");
            connect(enviar, &QPushButton::clicked, this,
                    [this] { accion([this] { return datos_.enviar(pago_.id); }); });
            acciones->addWidget(enviar);
        }
        if (pendiente && revisor_) {
            QPushButton* rechazar = boton("pago-rechazar", QStringLiteral("Rechazar"), "text");
            connect(rechazar, &QPushButton::clicked, this, [this] {
                conMotivo(QStringLiteral("Rechazar comprobante"), QStringLiteral("Motivo"),
                          QStringLiteral("Rechazar"),
                          [this](QString motivo) { return datos_.rechazar(pago_.id, motivo); });
            });
            acciones->addWidget(rechazar);
            QPushButton* aprobar =
                boton("pago-aprobar", QStringLiteral("Confirmar pago y activar mes"), "filled");
            connect(aprobar, &QPushButton::clicked, this,
                    [this] { accion([this] { return datos_.aprobar(pago_.id); }); });
            acciones->addWidget(aprobar);
        }
        columna->addLayout(acciones);
        // Comes last because it writes into fotos_ and runs at once up to its first wait. The
        // returned task is dropped on purpose: a QCoro task starts by itself and goes on without
        // being awaited.
        cargarFotos();
    }

    bool ocupado() const { return ocupado_; }

private:
    // Buttons must be made through here: this is where they enter botones_, the list ponerOcupado
    // walks. One created directly would stay clickable during a request and could start a second
    // one.
    QPushButton* boton(const char* clave, const QString& texto, const char* variante) {
        auto* b = new QPushButton(textoDeBoton(texto), this);
        b->setObjectName(QString::fromLatin1(clave));
        b->setProperty("variante", QString::fromLatin1(variante));
        botones_.push_back(b);
        return b;
    }

    // Disables the close button too, so the form is not closed from its own buttons halfway
    // through a request. The flag and the buttons change together.
    void ponerOcupado(bool ocupado) {
        ocupado_ = ocupado;
        for (QPushButton* b : botones_) {
            b->setEnabled(!ocupado);
        }
    }

    // No value means no error: the text is emptied and the label hidden, so it takes no room in
    // the column.
    void ponerError(const std::optional<QString>& texto) {
        error_->setText(texto.value_or(QString()));
        error_->setVisible(texto.has_value());
    }

    // Puts a loading sign in place, builds the finished block apart from the form and swaps it in
    // at the end, whether the request worked or not. It runs when the form opens and again after a
    // photo has been uploaded.
    QCoro::Task<void> cargarFotos() {
        // A QPointer becomes null when its object is destroyed. The form can go away while the
        // request is pending, and the coroutine then resumes with a dangling this, so members may
        // be touched only after this pointer has been tested.
        const QPointer<DetalleDePago> vivo(this);
        // reemplazarPieza gives back the block now in place, and fotosPieza_ must keep it, since
        // it is what the next replacement passes as the old one.
        fotosPieza_ = reemplazarPieza(fotos_, fotosPieza_,
                                      cargandoCentrado(QStringLiteral("pago-fotos-cargando")));
        // Has no parent until the last line of this method hands it to the layout. That is why the
        // early exits delete it by hand: nobody else owns it yet.
        QWidget* pieza = new QWidget;
        pieza->setObjectName(QStringLiteral("pago-fotos"));
        auto* columna = new QVBoxLayout(pieza);
        columna->setContentsMargins(0, 0, 0, 0);
        try {
            const std::vector<QByteArray> fotos = co_await datos_.fotos(pago_.id);
            if (!vivo) {
                delete pieza;
                co_return;
            }
            if (fotos.empty()) {
                columna->addWidget(rotulo(QStringLiteral("Sin fotos adjuntas."), pieza, "apagado"));
            }
            // The number counts an unreadable photo as well, so an object name matches the photo's
            // position in the server's answer. If the second of three cannot be decoded, its
            // message is pago-foto-1 and the third photo is still pago-foto-2.
            int n = 0;
            for (const QByteArray& bytes : fotos) {
                const QString clave = QStringLiteral("pago-foto-%1").arg(n++);
                const QImage imagen = QImage::fromData(bytes);
                // A photo Qt cannot decode gets a message in its own place and the loop goes on,
                // so one bad file does not hide the others.
                if (imagen.isNull()) {
                    QLabel* ilegible =
                        rotulo(QStringLiteral("Esta foto no se puede mostrar."), pieza, "apagado");
                    ilegible->setObjectName(clave);
                    columna->addWidget(ilegible);
                    continue;
                }
                auto* foto = new LienzoDeFoto(imagen, pieza, kZoomDeFotoDePago);
                foto->ruedaSoloConFoco();
                foto->setObjectName(clave);
                foto->setAccessibleName(QStringLiteral("Foto del comprobante de pago"));
                ponerAyuda(foto, QStringLiteral("Pulsa la foto y usa la rueda para acercarla."));
                // The box is the photo fitted into the square, so no bars show beside it.
                foto->setFixedSize(imagen.size().scaled(kLadoDeFotoDePago, kLadoDeFotoDePago,
                                                        Qt::KeepAspectRatio));
                columna->addWidget(foto, 0, Qt::AlignLeft);
            }
        } catch (const std::exception&) {
            // The form may also have gone when the request fails, so the same test and clean-up
            // are needed here. Otherwise the message joins the block, and the swap below removes
            // the loading sign.
            if (!vivo) {
                delete pieza;
                co_return;
            }
            columna->addWidget(rotulo(QStringLiteral("No se pudieron cargar las fotos. Cierra y "
                                                     "vuelve a abrir para reintentar."),
                                      pieza, "error"));
        }
        fotosPieza_ = reemplazarPieza(fotos_, fotosPieza_, pieza);
    }

    // Asks for a reason and then runs enviar with it through accion, which gives rejecting and
    // voiding the same busy state and error handling as the other actions. The parameters are
    // taken by value because a coroutine outlives the click handler that called it; references to
    // its temporaries would dangle after the first wait.
    QCoro::Task<void> conMotivo(QString titulo, QString etiqueta, QString confirmar,
                                std::function<QCoro::Task<void>(QString)> enviar) {
        const QPointer<DetalleDePago> vivo(this);
        const std::optional<QString> motivo =
            co_await pedirTexto(this, confirmar, etiqueta, titulo);
        // No text means the question was given up, so nothing is sent and the form stays as it
        // was.
        if (!vivo || !motivo) {
            co_return;
        }
        co_await accion([enviar, texto = *motivo] { return enviar(texto); });
    }

    // Runs one request for the payment: buttons off, old error cleared, wait, then either end the
    // sheet with true or show the failure and turn the buttons back on. The function object is a
    // by-value parameter, so it lives in the coroutine's frame for as long as the request needs
    // it.
    QCoro::Task<void> accion(std::function<QCoro::Task<void>()> peticion) {
        const QPointer<DetalleDePago> vivo(this);
        ponerOcupado(true);
        ponerError(std::nullopt);
        // The failure is only noted inside the handlers and shown further down, so success and
        // failure pass through the same test of vivo before a member is touched.
        std::optional<QString> fallo;
        try {
            co_await peticion();
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception&) {
            fallo = QStringLiteral("No se pudo completar la operación.");
        }
        if (!vivo) {
            co_return;
        }
        ponerOcupado(false);
        if (!fallo) {
            terminarHojaDeFormulario(this, true);
            co_return;
        }
        ponerError(fallo);
    }

    // Unlike accion, success leaves the sheet open: the photos are reloaded, and the draft can
    // take another one or be sent. Choosing no file is not an error; the buttons simply come back
    // and an earlier message is cleared.
    QCoro::Task<void> agregarFoto() {
        const QPointer<DetalleDePago> vivo(this);
        ponerOcupado(true);
        std::optional<QString> fallo;
        bool subida = false;
        try {
            const std::optional<ArchivoElegido> archivo =
                co_await ElegirArchivo(*selector_).pedir(tiposDeFotoDePago());
            // The form may have been destroyed while the file chooser was open, and datos_ and
            // pago_ belong to it, so both conditions are needed before the upload.
            if (vivo && archivo) {
                co_await datos_.foto(pago_.id, archivo->bytes);
                subida = true;
            }
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception&) {
            fallo = QStringLiteral("No se pudo adjuntar la foto.");
        }
        if (!vivo) {
            co_return;
        }
        ponerOcupado(false);
        ponerError(fallo);
        // subida separates a finished upload from a cancelled choice, which also leaves fallo
        // empty; without it, a cancelled choice would reload the photos for nothing.
        if (subida) {
            cargarFotos();
        }
    }

    PagosRemoteDataSource datos_;
    PagoRegistrado pago_;
    bool revisor_;
    // Borrowed, and may be null; the button that leads to it is then not created.
    FileSelector* selector_;
    bool ocupado_ = false;
    // Does not own the buttons: they are children of the form, and this list only serves to switch
    // them together.
    std::vector<QPushButton*> botones_;
    QVBoxLayout* fotos_ = nullptr;
    QWidget* fotosPieza_ = nullptr;
    QPushButton* agregarFoto_ = nullptr;
    QLabel* error_ = nullptr;
};

// In bytes, 8 x 1024 x 1024. A photo of exactly this size is accepted and one byte more is
// refused, before anything is uploaded.
constexpr qsizetype kPesoMaximoDeFotoDePago = 8'388'608;
// mostrar disables the add button once this many photos are in the list. Photos already uploaded
// stay in that list and still count.
constexpr int kFotosPorPago = 5;

// Register a received payment with its receipt photos and send it for review, or, in the
// free-trial mode, grant a trial. A draft made by a failed attempt is kept: pressing again only
// uploads the photos still missing and sends it.
class NuevoPago : public QWidget {
public:
    // Which fields exist depends on gratis: a trial has dias_, while a payment has mes_, monto_,
    // metodo_ and the photo rows. The pointers of the other mode stay null, so code shared by both
    // modes must test gratis_ or the pointer before using them.
    NuevoPago(ApiClient& api, bool revisor, bool gratis, FileSelector* selector)
        : datos_(api), revisor_(revisor), gratis_(gratis), selector_(selector) {
        setObjectName(QStringLiteral("pago-nuevo"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(24, 24, 24, 24);
        columna->setSpacing(8);
        columna->addWidget(tituloDeTarjeta(gratis_
                                               ? QStringLiteral("Conceder prueba gratuita")
                                               : QStringLiteral("Registrar comprobante de pago"),
                                           this));

        auto* cuerpo = new QWidget;
        auto* dentro = new QVBoxLayout(cuerpo);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(8);
        // The search row and the company list share one container so that mostrar can hide them
        // together once a draft exists.
        empresaPieza_ = new QWidget(this);
        auto* empresa = new QVBoxLayout(empresaPieza_);
        empresa->setContentsMargins(0, 0, 0, 0);
        auto* fila = new QHBoxLayout;
        buscar_ = new QLineEdit(empresaPieza_);
        buscar_->setObjectName(QStringLiteral("pago-buscar"));
        buscar_->setPlaceholderText(QStringLiteral("Buscar empresa"));
        buscar_->setAccessibleName(QStringLiteral("Buscar empresa"));
        connect(buscar_, &QLineEdit::returnPressed, this, [this] { cargarEmpresas(); });
        fila->addWidget(buscar_, 1);
        buscarBoton_ = botonDeIcono(Icono::lupa, QStringLiteral("Buscar empresa"),
                                    QStringLiteral("pago-buscar-boton"), empresaPieza_);
        connect(buscarBoton_, &QToolButton::clicked, this, [this] { cargarEmpresas(); });
        fila->addWidget(buscarBoton_);
        empresa->addLayout(fila);
        empresa->addWidget(etiquetaDeCampo(QStringLiteral("Empresa"), empresaPieza_));
        empresas_ = new DesplegableRecortado(empresaPieza_);
        empresas_->setObjectName(QStringLiteral("pago-empresa"));
        empresas_->setAccessibleName(QStringLiteral("Empresa"));
        connect(empresas_, &Desplegable::activated, this,
                [this](int i) { seleccionar(empresas_->itemData(i).toString()); });
        empresa->addWidget(empresas_);
        dentro->addWidget(empresaPieza_);

        if (gratis_) {
            dentro->addWidget(rotulo(QStringLiteral("Da acceso sin cobro ni comisión. Al terminar "
                                                    "se mostrará el plazo de 15 días para pagar."),
                                     this, "apagado"));
            dentro->addWidget(etiquetaDeCampo(QStringLiteral("Duración en días (1–90)"), this));
            dias_ = new QLineEdit(QStringLiteral("7"), this);
            dias_->setObjectName(QStringLiteral("pago-dias"));
            dias_->setAccessibleName(QStringLiteral("Duración en días (1–90)"));
            dentro->addWidget(dias_);
        } else {
            mes_ = rotulo(QString(), this, "apagado");
            mes_->setObjectName(QStringLiteral("pago-mes"));
            dentro->addWidget(mes_);
            dentro->addWidget(etiquetaDeCampo(QStringLiteral("Monto recibido con IVA"), this));
            monto_ = new QLineEdit(this);
            monto_->setObjectName(QStringLiteral("pago-monto"));
            monto_->setAccessibleName(QStringLiteral("Monto recibido con IVA"));
            ponerPrefijo(monto_, QStringLiteral("$ "));
            dentro->addWidget(monto_);
            dentro->addWidget(etiquetaDeCampo(QStringLiteral("Método de pago"), this));
            metodo_ = new Desplegable(this);
            metodo_->setObjectName(QStringLiteral("pago-metodo"));
            metodo_->setAccessibleName(QStringLiteral("Método de pago"));
            // The stored value is the plain word that is sent to the server and compared in
            // faltante; only the visible text of deposito carries the accent. Changing a label is
            // therefore harmless, but changing a value is not.
            for (const char* m : {"transferencia", "deposito", "tarjeta", "efectivo", "otro"}) {
                const QString valor = QString::fromLatin1(m);
                metodo_->addItem(valor == u"deposito" ? QStringLiteral("Depósito") : valor, valor);
            }
            dentro->addWidget(metodo_);
        }
        const QString rotuloDeTexto =
            gratis_ ? QStringLiteral("Motivo de la prueba gratuita")
                    : QStringLiteral("Referencia de la transferencia o depósito");
        dentro->addWidget(etiquetaDeCampo(rotuloDeTexto, this));
        texto_ = new QLineEdit(this);
        texto_->setObjectName(QStringLiteral("pago-texto"));
        texto_->setAccessibleName(rotuloDeTexto);
        // The same field holds the reason of a trial or the reference of a payment, hence the two
        // limits.
        texto_->setMaxLength(gratis_ ? 300 : 120);
        dentro->addWidget(texto_);

        if (!gratis_) {
            filasDeFotos_ = new QVBoxLayout;
            dentro->addLayout(filasDeFotos_);
            agregarFoto_ = new QPushButton(QStringLiteral("Añadir foto (hasta 5)"), this);
            agregarFoto_->setObjectName(QStringLiteral("pago-agregar-foto"));
            agregarFoto_->setProperty("variante", QStringLiteral("tonal"));
            connect(agregarFoto_, &QPushButton::clicked, this, [this] { foto(); });
            dentro->addWidget(agregarFoto_, 0, Qt::AlignLeft);
            dentro->addWidget(rotulo(QStringLiteral("Enviar el comprobante no activa el servicio. "
                                                    "El superadministrador debe revisarlo y "
                                                    "confirmar el pago."),
                                     this, "apagado"));
        }
        error_ = rotulo(QString(), this, "error");
        error_->setObjectName(QStringLiteral("pago-error"));
        dentro->addWidget(error_);
        lineaDeBorrador_ = rotulo(QStringLiteral("El borrador quedó en el historial. Puedes "
                                                 "reintentar o completarlo desde allí."),
                                  this, "apagado");
        lineaDeBorrador_->setObjectName(QStringLiteral("pago-borrador"));
        dentro->addWidget(lineaDeBorrador_);

        columna->addWidget(new DesplazableAMedida(cuerpo, this), 1);

        auto* acciones = new QHBoxLayout;
        acciones->addStretch();
        cerrar_ = new QPushButton(QStringLiteral("Cerrar"), this);
        cerrar_->setObjectName(QStringLiteral("pago-cerrar"));
        cerrar_->setProperty("variante", QStringLiteral("text"));
        connect(cerrar_, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        acciones->addWidget(cerrar_);
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("pago-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        acciones->addWidget(guardar_);
        columna->addLayout(acciones);
        // mostrar gives guardar_ its first text and hides the empty error and the draft line. It
        // needs the widgets above to exist already, and so does cargarEmpresas, which reads the
        // search field at once.
        mostrar();
        cargarEmpresas();
    }

    // Shown by the tests in place of the file chooser.
    void agregarArchivo(ArchivoElegido archivo) {
        // A refused photo leaves the list as it was, while an accepted one also clears an earlier
        // message. Both ways end in mostrar, which rebuilds the rows and updates the add button.
        if (archivo.bytes.size() > kPesoMaximoDeFotoDePago) {
            error_->setText(QStringLiteral("Cada foto debe pesar como máximo 8 MB."));
        } else {
            fotos_.push_back(std::move(archivo));
            error_->clear();
        }
        mostrar();
    }

private:
    // Brings the widgets in line with ocupado_, borrador_, fotos_ and the error text. It must be
    // called after changing one of these; setting the text of error_ alone does not make the label
    // appear.
    void mostrar() {
        const bool libre = !ocupado_;
        // Once the draft exists, guardar no longer sends the company, amount, method or reference,
        // so those fields are hidden or locked: an edit made there would not reach the server.
        // Photos can still be added.
        const bool sinBorrador = !borrador_.has_value();
        empresaPieza_->setVisible(sinBorrador);
        buscarBoton_->setEnabled(libre);
        empresas_->setEnabled(libre);
        if (mes_) {
            mes_->setText(QStringLiteral("Mes de recepción: ") + periodo_ +
                          QStringLiteral(". La aprobación conserva el día de cobro del cliente."));
            monto_->setEnabled(libre && sinBorrador);
            metodo_->setEnabled(libre && sinBorrador);
        }
        texto_->setEnabled(libre && sinBorrador);
        if (filasDeFotos_) {
            // The rows are rebuilt from fotos_ each time instead of being edited, because their
            // names and remove buttons depend on positions that shift when one is removed.
            filas_ = reemplazarPieza(filasDeFotos_, filas_, filasDeFotos());
            agregarFoto_->setEnabled(libre && int(fotos_.size()) < kFotosPorPago);
        }
        error_->setVisible(!error_->text().isEmpty());
        // Shown only when a draft exists and something failed afterwards, which is the case its
        // text explains.
        lineaDeBorrador_->setVisible(borrador_ && !error_->text().isEmpty());
        cerrar_->setEnabled(libre);
        guardar_->setEnabled(libre);
        guardar_->setText(ocupado_  ? QStringLiteral("Guardando…")
                          : gratis_ ? QStringLiteral("Activar prueba")
                                    : QStringLiteral("Verificado: enviar a revisión"));
    }

    QWidget* filasDeFotos() {
        auto* pieza = new QWidget;
        auto* columna = new QVBoxLayout(pieza);
        columna->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < int(fotos_.size()); ++i) {
            auto* fila = new QHBoxLayout;
            QLabel* nombre = textoPlano(fotos_[i].nombre, pieza);
            nombre->setObjectName(QStringLiteral("pago-foto-%1").arg(i));
            fila->addWidget(nombre, 1);
            // Photos are uploaded in list order, so the first subidas_ entries are the ones the
            // server has. Those get a tick and no remove button, and removals therefore happen
            // only behind that part and leave the count correct. With three photos and subidas_ at
            // 1, the first is ticked and the other two can still be removed.
            if (i < subidas_) {
                auto* hecha = new QLabel(pieza);
                hecha->setObjectName(QStringLiteral("pago-foto-%1-subida").arg(i));
                hecha->setPixmap(icono(Icono::visto, AppTheme::of(this).primary).pixmap(20, 20));
                hecha->setAccessibleName(QStringLiteral("Foto subida"));
                fila->addWidget(hecha);
            } else {
                QToolButton* quitar =
                    botonDeIcono(Icono::cerrar, QStringLiteral("Quitar foto"),
                                 QStringLiteral("pago-foto-%1-quitar").arg(i), pieza);
                quitar->setEnabled(!ocupado_);
                // The index is captured by value and is right only until the list changes; mostrar
                // then makes new rows with new indexes.
                connect(quitar, &QToolButton::clicked, this, [this, i] {
                    fotos_.erase(fotos_.begin() + i);
                    mostrar();
                });
                fila->addWidget(quitar);
            }
            columna->addLayout(fila);
        }
        return pieza;
    }

    // Runs when the form opens and again for a search. One answer brings both the companies and
    // the period, and guardar passes that period to crear.
    QCoro::Task<void> cargarEmpresas() {
        const QPointer<NuevoPago> vivo(this);
        // Numbers this search. If a second one starts while the first is waiting, the counter is 2
        // and the first holds 1, so its companies are dropped when they arrive, even if they come
        // last.
        const int esta = ++cargaDeEmpresas_;
        try {
            EmpresasParaPago leidas = co_await datos_.empresas(buscar_->text().trimmed());
            if (!vivo || esta != cargaDeEmpresas_) {
                co_return;
            }
            empresas_->clear();
            for (const EmpresaParaPago& empresa : leidas.empresas) {
                empresas_->addItem(empresa.nombre, empresa.id);
            }
            // The new list may lack the company chosen before, so the choice is cleared in the
            // drop-down and in seleccion_ alike. faltante then asks for a company until one is
            // picked again.
            empresas_->setCurrentIndex(-1);
            seleccion_.reset();
            periodo_ = leidas.periodo;
            error_->clear();
        } catch (const ApiException& e) {
            if (vivo) {
                error_->setText(e.message());
            }
        } catch (const std::exception&) {
            if (vivo) {
                error_->setText(QStringLiteral("No se pudieron cargar las empresas."));
            }
        }
        if (vivo) {
            mostrar();
        }
    }

    // Notes the chosen company and, for a payment, fills the amount with its monthly fee, which
    // can still be edited. A trial has no amount field, so it returns before touching monto_. The
    // id is taken by value because it is needed again after the wait.
    QCoro::Task<void> seleccionar(QString id) {
        const QPointer<NuevoPago> vivo(this);
        seleccion_ = id;
        if (gratis_) {
            co_return;
        }
        try {
            const qint64 cuota = co_await datos_.mensualidad(id);
            // If company A is picked and then B, the answer for A may arrive late; seleccion_
            // already holds B, so A's fee is ignored. A choice cleared by a new search is unequal
            // to the id as well.
            if (vivo && seleccion_ == id) {
                monto_->setText(conPunto(cuota, 2));
            }
        } catch (const std::exception&) {
            if (vivo && seleccion_ == id) {
                // The choice stands after this failure, so the amount can be typed by hand.
                error_->setText(QStringLiteral("No se pudo consultar la mensualidad."));
                mostrar();
            }
        }
    }

    QCoro::Task<void> foto() {
        const QPointer<NuevoPago> vivo(this);
        // Without a selector the button does nothing, and photos can come only through
        // agregarArchivo.
        if (!selector_) {
            co_return;
        }
        try {
            std::optional<ArchivoElegido> archivo =
                co_await ElegirArchivo(*selector_).pedir(tiposDeFotoDePago());
            if (vivo && archivo) {
                agregarArchivo(std::move(*archivo));
            }
        } catch (const std::exception&) {
            if (vivo) {
                error_->setText(QStringLiteral("No se pudo leer la foto."));
                mostrar();
            }
        }
    }

    // Gives the first thing missing, or nothing when the form can be sent. guardar depends on it:
    // it dereferences the company and the parsed amount without testing them again.
    std::optional<QString> faltante() const {
        if (!seleccion_) {
            return QStringLiteral("Selecciona una empresa.");
        }
        if (gratis_) {
            bool esNumero = false;
            const int dias = dias_->text().trimmed().toInt(&esNumero);
            // Spaces around the number are allowed, but it must be whole and between 1 and 90: "7"
            // passes, while "0", "91" and "7.5" do not. The reason needs at least three characters
            // after trimming.
            if (!esNumero || dias < 1 || dias > 90 || texto_->text().trimmed().size() < 3) {
                return QStringLiteral("Indica de 1 a 90 días y el motivo de la prueba.");
            }
            return std::nullopt;
        }
        const std::optional<qint64> cents = centavosDelMonto(monto_->text());
        if (!cents || *cents < 1) {
            return QStringLiteral("Indica un monto válido.");
        }
        const QString metodo = metodo_->currentData().toString();
        // Without the reviewer flag a photo is needed whatever the method; a reviewer needs one
        // only for a transfer or a deposit. So a reviewer can register an efectivo payment without
        // a photo, and the same payment from someone else is refused.
        const bool pideFoto = !revisor_ || metodo == u"transferencia" || metodo == u"deposito";
        if (fotos_.empty() && pideFoto) {
            return QStringLiteral("Adjunta la foto del comprobante.");
        }
        return std::nullopt;
    }

    // For a payment this takes three steps: create the draft, upload the photos, send it for
    // review. What each step achieved is kept in borrador_ and subidas_, so pressing the button
    // again after a failure continues from there. A trial is a single request.
    QCoro::Task<void> guardar() {
        const QPointer<NuevoPago> vivo(this);
        if (const std::optional<QString> falta = faltante()) {
            error_->setText(*falta);
            mostrar();
            co_return;
        }
        // Set before the first wait and shown at once by mostrar, which disables the save button,
        // so a second click cannot start the sequence again.
        ocupado_ = true;
        error_->clear();
        mostrar();
        std::optional<QString> fallo;
        try {
            if (gratis_) {
                co_await datos_.prueba(*seleccion_, dias_->text().trimmed().toInt(),
                                       texto_->text().trimmed());
            } else {
                // Skipped on a retry, since a second call to crear would ask for another payment
                // for the same money.
                if (!borrador_) {
                    const QString id = co_await datos_.crear(
                        *seleccion_, periodo_, *centavosDelMonto(monto_->text()),
                        metodo_->currentData().toString(), texto_->text().trimmed());
                    if (!vivo) {
                        co_return;
                    }
                    // Kept as soon as crear answers and before the uploads, so a photo that fails
                    // does not lose the draft's id.
                    borrador_ = id;
                }
                // Starts at the first photo not yet uploaded. If the second of three fails,
                // subidas_ is 1 and the retry uploads indexes 1 and 2 only. With no photos the
                // loop is skipped.
                while (subidas_ < int(fotos_.size())) {
                    co_await datos_.foto(*borrador_, fotos_[subidas_].bytes);
                    if (!vivo) {
                        co_return;
                    }
                    // Raised only after the upload has succeeded, because the rows and the next
                    // retry take the count as what the server already has.
                    ++subidas_;
                }
                co_await datos_.enviar(*borrador_);
            }
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception&) {
            fallo = QStringLiteral("No se pudo guardar. Puedes reintentar.");
        }
        if (!vivo) {
            co_return;
        }
        ocupado_ = false;
        if (!fallo) {
            terminarHojaDeFormulario(this, true);
            co_return;
        }
        // The form stays open with what was typed, and mostrar reads ocupado_, already false here,
        // to turn the button back on.
        error_->setText(*fallo);
        mostrar();
    }

public:
    // The amount as typed: up to seven whole digits and two decimals after "," or "."; none
    // otherwise.
    static std::optional<qint64> centavosDelMonto(const QString& texto) {
        // The pattern decides what is accepted before leerCentavos reads it. "1500", "1500,5" and
        // "1500.50" pass; "12345678" has too many whole digits, "12." lacks decimals, and "1.500"
        // is refused because three digits follow the point, so a thousands separator is not taken
        // for a decimal one. It is static so that it is built only once.
        static const QRegularExpression patron(QStringLiteral(R"(^\d{1,7}([.,]\d{1,2})?$)"));
        const QString limpio = texto.trimmed();
        if (!patron.match(limpio).hasMatch()) {
            return std::nullopt;
        }
        return leerCentavos(limpio);
    }

private:
    PagosRemoteDataSource datos_;
    bool revisor_;
    bool gratis_;
    FileSelector* selector_;
    // Empty until a company is chosen, and again after a new list arrives. seleccionar also
    // compares it with its own id to recognise a late answer.
    std::optional<QString> seleccion_;
    QString periodo_;
    std::vector<ArchivoElegido> fotos_;
    // How many photos, counted from the front of fotos_, are uploaded; it must not exceed the size
    // of that list.
    int subidas_ = 0;
    // The draft's id once crear has answered. Its presence locks the fields and makes guardar skip
    // creation.
    std::optional<QString> borrador_;
    bool ocupado_ = false;
    int cargaDeEmpresas_ = 0;

    QWidget* empresaPieza_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QToolButton* buscarBoton_ = nullptr;
    Desplegable* empresas_ = nullptr;
    QLineEdit* dias_ = nullptr;
    QLabel* mes_ = nullptr;
    QLineEdit* monto_ = nullptr;
    Desplegable* metodo_ = nullptr;
    QLineEdit* texto_ = nullptr;
    QVBoxLayout* filasDeFotos_ = nullptr;
    QWidget* filas_ = nullptr;
    QPushButton* agregarFoto_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* lineaDeBorrador_ = nullptr;
    QPushButton* cerrar_ = nullptr;
    QPushButton* guardar_ = nullptr;
};

}  // namespace

// Makes the two lines under a card's title. An approved transfer with two photos gives the period
// and "transferencia" on the first line and "aprobado · 2 foto(s)" on the second, with the end of
// service added only if there is one.
QString PagosScreen::detalleDePago(const PagoRegistrado& pago) {
    QString detalle = pago.periodo + QStringLiteral(" · ") + pago.metodo + u'\n' + pago.estado +
                      QStringLiteral(" · %1 foto(s)").arg(pago.fotos);
    if (pago.vigenteHasta) {
        detalle += QStringLiteral(" · Vence ") + *pago.vigenteHasta;
    }
    return detalle;
}

PagosScreen::PagosScreen(ApiClient& api, bool revisor, FileSelector* selector, QWidget* parent)
    : QWidget(parent), api_(api), revisor_(revisor), selector_(selector) {
    setObjectName(QStringLiteral("pagos"));
    setProperty("rol", QStringLiteral("pagina"));
    // A subclass of QWidget needs this attribute for Qt to paint the background a style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);

    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(tituloDePagina(QStringLiteral("Historial de pagos"), this, contenido));
    columna->addWidget(rotulo(
        revisor_ ? QStringLiteral("Revisa los comprobantes y confirma el pago para activar el "
                                  "mes. Las pruebas gratuitas no generan comisiones.")
                 : QStringLiteral("Verifica el comprobante y envíalo al superadministrador. La "
                                  "activación se realiza cuando él confirme el pago."),
        contenido, "apagado"));

    auto* acciones = new QHBoxLayout;
    auto* registrar = new QPushButton(QStringLiteral("Registrar pago"), contenido);
    registrar->setObjectName(QStringLiteral("pagos-registrar"));
    registrar->setProperty("variante", QStringLiteral("filled"));
    connect(registrar, &QPushButton::clicked, this, [this] { abrirNuevo(false); });
    acciones->addWidget(registrar);
    // Only a reviewer gets the free trial button; registering a payment is offered to both roles.
    if (revisor_) {
        auto* prueba = new QPushButton(QStringLiteral("Prueba gratuita"), contenido);
        prueba->setObjectName(QStringLiteral("pagos-prueba"));
        prueba->setProperty("variante", QStringLiteral("tonal"));
        connect(prueba, &QPushButton::clicked, this, [this] { abrirNuevo(true); });
        acciones->addWidget(prueba);
    }
    acciones->addStretch();
    QToolButton* actualizar = botonDeIcono(Icono::refrescar, QStringLiteral("Actualizar historial"),
                                           QStringLiteral("pagos-actualizar"), contenido);
    connect(actualizar, &QToolButton::clicked, this, [this] { cargar(); });
    acciones->addWidget(actualizar);
    columna->addLayout(acciones);

    columna->addWidget(etiquetaDeCampo(QStringLiteral("Estado del pago"), contenido));
    auto* estado = new Desplegable(contenido);
    estado->setObjectName(QStringLiteral("pagos-estado"));
    estado->setAccessibleName(QStringLiteral("Estado del pago"));
    for (const char* valor : kEstadosDePago) {
        estado->addItem(QString::fromLatin1(valor), QString::fromLatin1(valor));
    }
    connect(estado, &Desplegable::activated, this,
            [this, estado](int i) { filtrar(estado->itemData(i).toString()); });
    columna->addWidget(estado, 0, Qt::AlignLeft);

    errorTexto_ = rotulo(QString(), contenido, "error");
    errorTexto_->setObjectName(QStringLiteral("pagos-error"));
    columna->addWidget(errorTexto_);
    cargando_ = cargandoCentrado(QStringLiteral("pagos-cargando"), contenido);
    columna->addWidget(cargando_);
    vacio_ = rotulo(QStringLiteral("No hay pagos con este estado."), contenido, "apagado");
    vacio_->setObjectName(QStringLiteral("pagos-vacio"));
    columna->addWidget(vacio_);

    // Holds the block of cards as a single item that cargar replaces whole, between the messages
    // above and the page buttons below.
    cuerpo_ = new QVBoxLayout;
    cuerpo_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(cuerpo_);

    auto* paginador = new QHBoxLayout;
    anterior_ = new QPushButton(QStringLiteral("Anterior"), contenido);
    anterior_->setObjectName(QStringLiteral("pagos-anterior"));
    anterior_->setProperty("variante", QStringLiteral("text"));
    connect(anterior_, &QPushButton::clicked, this, [this] { irAPagina(pagina_ - 1); });
    textoDePagina_ = textoPlano(QString(), contenido);
    textoDePagina_->setObjectName(QStringLiteral("pagos-pagina"));
    siguiente_ = new QPushButton(QStringLiteral("Siguiente"), contenido);
    siguiente_->setObjectName(QStringLiteral("pagos-siguiente"));
    siguiente_->setProperty("variante", QStringLiteral("text"));
    connect(siguiente_, &QPushButton::clicked, this, [this] { irAPagina(pagina_ + 1); });
    paginador->addStretch();
    paginador->addWidget(anterior_);
    paginador->addWidget(textoDePagina_);
    paginador->addWidget(siguiente_);
    paginador->addStretch();
    columna->addLayout(paginador);
    columna->addStretch();

    desplazable_ = desplazableSinMarco(new ContentContainer(contenido), this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable_);

    // mostrar comes first so that the page starts in a consistent state while the first request is
    // under way; cargar calls it again with the result.
    mostrar();
    cargar();
}

PagosScreen::~PagosScreen() = default;

// Another state is another list, so it goes back to the first page: page 3 of one state may not
// exist in the next. Dropping pagos_ makes mostrar remove the old cards at once, so they do not
// stand under the new filter while it loads.
void PagosScreen::filtrar(const QString& estado) {
    estado_ = estado;
    pagina_ = 0;
    pagos_.reset();
    mostrar();
    cargar();
}

// Pages count from 0. pagos_ is kept here, unlike in filtrar, so the current cards stay until the
// answer comes, while the page number changes at once.
void PagosScreen::irAPagina(int pagina) {
    pagina_ = pagina;
    mostrar();
    cargar();
}

// Fetches the current page and state and rebuilds the cards. It serves the first load, the refresh
// button, the filter, the page buttons and the return from either form, so several can be under
// way together.
QCoro::Task<void> PagosScreen::cargar() {
    const QPointer<PagosScreen> vivo(this);
    // Only the newest load may write its result. If the filter changes while load 1 is waiting,
    // load 2 starts and the counter becomes 2; load 1 then leaves without touching the list,
    // whether it brought payments or failed.
    const int esta = ++numeroDeCarga_;
    PagosRemoteDataSource datos(api_);
    std::optional<QString> fallo;
    try {
        PaginaDePagos leida = co_await datos.historial(pagina_, estado_);
        // Tested here, before the members are written, and once more after the handlers, because a
        // failed request skips this line.
        if (!vivo || numeroDeCarga_ != esta) {
            co_return;
        }
        pagos_ = std::move(leida.pagos);
        haySiguiente_ = leida.siguiente;
        error_.reset();
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception&) {
        fallo = QStringLiteral("No se pudo cargar el historial.");
    }
    if (!vivo || numeroDeCarga_ != esta) {
        co_return;
    }
    if (fallo) {
        error_ = fallo;
    }
    // tarjetas dereferences pagos_, so it is called only when there is a list. After a failed
    // refresh the earlier payments are still in pagos_, and their cards stay below the error
    // message; without a list the block is taken out.
    lista_ = reemplazarPieza(cuerpo_, lista_, pagos_ ? tarjetas() : nullptr, desplazable_);
    mostrar();
}

// Needs pagos_ to hold a value; an empty list gives an empty block, and mostrar shows the message
// for that case. The number in the object names is the position on the page, so a reload can give
// the same name to another payment.
QWidget* PagosScreen::tarjetas() {
    auto* pieza = new QWidget;
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    int n = 0;
    for (const PagoRegistrado& pago : *pagos_) {
        const QString clave = QStringLiteral("pagos-pago-%1").arg(n++);
        CuerpoDeTarjeta cuerpo =
            cuerpoDeTarjeta(pago.empresa + QStringLiteral(" · ") + centavos(pago.totalCents),
                            pago.estado == u"aprobado" ? Icono::checkCirculo : Icono::recibo);
        cuerpo.titulo->setObjectName(clave + QStringLiteral("-titulo"));
        QLabel* detalle = rotulo(detalleDePago(pago), cuerpo.dentro, "apagado");
        detalle->setObjectName(clave + QStringLiteral("-detalle"));
        cuerpo.columna->addWidget(detalle);
        // The lambda keeps its own copy of the payment, because a later load replaces pagos_ and a
        // reference into it would dangle.
        auto* tarjeta = new AppCard(
            cuerpo.dentro, QMargins(16, 16, 16, 16), [this, pago] { abrirDetalle(pago); }, pieza);
        tarjeta->setObjectName(clave);
        columna->addWidget(tarjeta);
    }
    return pieza;
}

// Waits for the sheet to end and then reloads without looking at the outcome: photos can be added
// to a draft and the sheet closed with Cerrar, so a plain close may also follow a change.
QCoro::Task<void> PagosScreen::abrirDetalle(PagoRegistrado pago) {
    const QPointer<PagosScreen> vivo(this);
    auto* detalle = new DetalleDePago(api_, std::move(pago), revisor_, selector_);
    auto* hoja = new AppSheet(this, detalle, SheetOptions{.maxWidth = 560, .dismissible = false});
    hoja->setObjectName(QStringLiteral("pago-detalle-hoja"));
    co_await abrirHojaDeFormulario(hoja);
    if (vivo) {
        co_await cargar();
    }
}

// Opens the same form in either mode. The list is reloaded even after a plain close, because a
// failed attempt may have left a draft that belongs in the history.
QCoro::Task<void> PagosScreen::abrirNuevo(bool gratis) {
    const QPointer<PagosScreen> vivo(this);
    auto* nuevo = new NuevoPago(api_, revisor_, gratis, selector_);
    auto* hoja = new AppSheet(this, nuevo, SheetOptions{.maxWidth = 560, .dismissible = false});
    hoja->setObjectName(QStringLiteral("pago-nuevo-hoja"));
    co_await abrirHojaDeFormulario(hoja);
    if (vivo) {
        co_await cargar();
    }
}

// NuevoPago lives in an unnamed namespace and cannot be named from other source files; this passes
// its amount rule on to them.
std::optional<qint64> PagosScreen::centavosDelMonto(const QString& texto) {
    return NuevoPago::centavosDelMonto(texto);
}

// The widget must be a NuevoPago and not null: the cast is static and checks nothing at run time.
void PagosScreen::agregarFotoAlNuevo(QWidget* nuevo, ArchivoElegido archivo) {
    static_cast<NuevoPago*>(nuevo)->agregarArchivo(std::move(archivo));
}

// Derives what is visible from pagos_, error_, pagina_ and haySiguiente_. An empty pagos_ means
// nothing has been loaded, while a list without elements means the server had none; the first
// shows the loading sign unless there is an error, the second the empty message.
void PagosScreen::mostrar() {
    errorTexto_->setText(error_.value_or(QString()));
    errorTexto_->setVisible(error_.has_value());
    cargando_->setVisible(!pagos_ && !error_);
    vacio_->setVisible(pagos_ && pagos_->empty());
    // filtrar drops the payments before the new ones arrive, and the cards go with them here. The
    // pointer is cleared so that the next reemplazarPieza is not given a block already retired.
    if (lista_ && !pagos_) {
        retirar(lista_);
        lista_ = nullptr;
    }
    // These two lines keep the page number in range, since irAPagina takes what it is given. The
    // text adds 1, so page 0 reads "Página 1".
    anterior_->setEnabled(pagina_ > 0);
    siguiente_->setEnabled(haySiguiente_);
    textoDePagina_->setText(QStringLiteral("Página ") + QString::number(pagina_ + 1));
}
