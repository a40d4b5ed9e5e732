/*
 * Shows a product's variants as cards and edits them one at a time in a sheet, writing to the
 * server as each action is confirmed. SeccionVariantes draws from its own copy of the product and
 * opens abrirVariante from a card or from the add button. That function puts an EditorDeVariante
 * in a sheet and shares a SalidaDelEditor with it, through which the latest product comes back
 * once the sheet closes. The section hands that product to its owner through alCambiar_ and does
 * not store it itself; ponerProducto is what replaces its copy and redraws everything.
 */
#include "presentation/screens/tienda/variantes/seccion_variantes.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/config/app_config.h"
#include "core/errors/api_exception.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/inventario/hojas_de_inventario.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

constexpr int kLadoEnLaSeccion = 44;
constexpr int kLadoEnElEditor = 84;
// With three photos the editor still shows its add button; with four it no longer does.
constexpr int kMasFotosDeVariante = 4;
// A photo past this is not a thumbnail worth waiting for.
constexpr qint64 kLimiteDeMiniatura = 8 * 1024 * 1024;
// The code the stock question's "No, sácalas" ends its sheet with.
constexpr int kSacarDelStock = 2;

QString nombreDeVariante(const VarianteProducto& v) {
    // A variant can have several values: "Rojo" and "M" read "Rojo / M".
    return v.valores.join(QStringLiteral(" / "));
}

// An amount as the editor's field shows it: 12 as "12", 12.5 as "12,50".
QString textoDeMonto(const std::optional<double>& monto) {
    if (!monto) {
        // No amount is an empty field, and datosDeVariante turns an empty field back into null, so
        // an unset price stays unset when saved untouched.
        return QString();
    }
    // Drops the first character of the formatted amount, since the field shows the currency sign
    // only as its placeholder.
    return dolares(*monto).mid(1);
}

std::optional<qint64> enteroDeVariante(const QString& texto) {
    // An empty or unreadable text gives no value and not 0, so "not filled in" and "none" stay
    // apart.
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool esDeMontoDeVariante(QChar c) {
    return c.isDigit() || c == u'.' || c == u',';
}

QCoro::Task<void> traerMiniatura(QPointer<Miniatura> miniatura, QNetworkAccessManager& red,
                                 QUrl url) {
    const QImage imagen = co_await traerImagen(red, url, kLimiteDeMiniatura);
    // The thumbnail may have been removed during the download, hence the QPointer. A failed
    // picture is ignored and the glyph stays.
    if (miniatura && !imagen.isNull()) {
        miniatura->ponerImagen(imagen);
    }
}

// What the editor leaves behind for whoever opened it, also once its sheet has gone.
struct SalidaDelEditor {
    // The last product known to the editor, replaced as answers arrive while it stays open.
    Producto producto;
    // Raised by a successful creation, change, removal or photo write. It stays raised, so closing
    // with the cross afterwards still reports the new product.
    bool cambiado = false;
    // The answer that closed it (a change or a removal).
    std::optional<Producto> respuesta;

    std::optional<Producto> resultado() const {
        // The closing answer wins. Adding a variant and leaving by the cross has no such answer,
        // so producto is returned; opening and closing without writing returns nothing and the
        // caller has nothing to update.
        if (respuesta) {
            return respuesta;
        }
        return cambiado ? std::optional<Producto>(producto) : std::nullopt;
    }
};

struct CampoDelEditor {
    QLineEdit* campo = nullptr;
    QLabel* error = nullptr;
};

// Works in two modes told apart by id_. Without an id it creates a variant and offers its starting
// stock; with one it edits, and the photos and "Quitar" appear. A creation keeps the editor open
// and moves it to the second mode, so that photos can be added; saving or removing an existing
// variant closes it.
class EditorDeVariante final : public QWidget {
public:
    EditorDeVariante(ProductosRemoteDataSource& datos, std::shared_ptr<SalidaDelEditor> salida,
                     const std::optional<VarianteProducto>& variante, FileSelector* selector)
        : datos_(datos), salida_(std::move(salida)), selector_(selector) {
        setObjectName(QStringLiteral("variante-editor"));
        if (variante) {
            // Only the id is kept. The product is replaced with each answer, so actual() looks the
            // variant up again instead of holding an old copy.
            id_ = variante->id;
        }
        const Producto& p = salida_->producto;
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);

        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 8);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        titulo_ = new TextoRecortado(QString(), 2, this);
        titulo_->setObjectName(QStringLiteral("variante-titulo"));
        titulo_->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo_->font()));
        textos->addWidget(titulo_);
        textos->addWidget(notaPequena(p.nombre, this));
        cabeza->addLayout(textos, 1);
        QToolButton* cruz =
            botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("variante-cerrar"),
                         this, AppTheme::of(this).onSurfaceVariant);
        connect(cruz, &QToolButton::clicked, this, [this] { cerrar(); });
        cabeza->addWidget(cruz, 0, Qt::AlignTop);
        columna->addLayout(cabeza);

        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 4, 24, 12);
        cuerpo->setSpacing(6);
        nombre_ = campo(cuerpo, lienzo, QStringLiteral("Nombre"), "variante-nombre", 30,
                        QStringLiteral("Dorado, Fuerte, Talla M…"));
        nombre_.campo->setText(variante ? nombreDeVariante(*variante) : QString());

        auto* precios = new QHBoxLayout;
        precios->setSpacing(12);
        auto* izquierda = new QVBoxLayout;
        precio_ = campo(izquierda, lienzo, QStringLiteral("Precio (opcional)"), "variante-precio",
                        14, QStringLiteral("$"), true);
        QLabel* vacio = rotulo(
            QStringLiteral("Vacío: ") + dolares(p.precio) + QStringLiteral(", el del producto."),
            lienzo, "apagado");
        // campo() adds label, input and error line at positions 0, 1 and 2, so inserting at 2 puts
        // the note right under the input and above its error.
        izquierda->insertWidget(2, vacio);
        auto* derecha = new QVBoxLayout;
        costo_ = campo(derecha, lienzo, QStringLiteral("Costo (opcional)"), "variante-costo", 14,
                       QStringLiteral("$"), true);
        derecha->insertWidget(2, rotulo(QStringLiteral("No lo ve el cliente."), lienzo, "apagado"));
        precios->addLayout(izquierda, 1);
        precios->addLayout(derecha, 1);
        cuerpo->addLayout(precios);

        mayorista_ = campo(cuerpo, lienzo, QStringLiteral("Precio de mayorista (opcional)"),
                           "variante-mayorista", 14, QStringLiteral("$"), true);
        // This column already holds other widgets, so the position after the input is looked up
        // instead of being the fixed 2 used in the smaller columns.
        cuerpo->insertWidget(cuerpo->indexOf(mayorista_.campo) + 1,
                             rotulo(QStringLiteral("Solo en los catálogos de mayorista. Vacío: el "
                                                   "del producto si esta variante no tiene "
                                                   "precio propio."),
                                    lienzo, "apagado"));
        auto* codigos = new QHBoxLayout;
        codigos->setSpacing(12);
        auto* izq = new QVBoxLayout;
        codigo_ = campo(izq, lienzo, QStringLiteral("Código (opcional)"), "variante-codigo", 40,
                        QString());
        codigos->addLayout(izq, 1);
        // Without stock control the field is not created and minimo_.campo stays null, which is
        // why it is tested wherever it is used.
        if (p.controlaStock) {
            auto* der = new QVBoxLayout;
            minimo_ = campo(der, lienzo, QStringLiteral("Avisarme en (opcional)"),
                            "variante-minimo", 9, QString());
            // Nine digits at most, so the largest value is 999999999 and the conversion to qint64
            // cannot overflow.
            soloCaracteres(
                minimo_.campo, [](QChar c) { return c.isDigit(); }, 9);
            minimo_.campo->setInputMethodHints(Qt::ImhDigitsOnly);
            codigos->addLayout(der, 1);
        }
        cuerpo->addLayout(codigos);
        if (variante) {
            // Filled in once, when the editor opens. mostrar() does not touch the inputs, so what
            // is being typed survives a photo upload or removal.
            precio_.campo->setText(textoDeMonto(variante->precio));
            costo_.campo->setText(textoDeMonto(variante->costo));
            mayorista_.campo->setText(textoDeMonto(variante->precioMayorista));
            codigo_.campo->setText(variante->codigo.value_or(QString()));
            if (minimo_.campo && variante->stockMinimo) {
                minimo_.campo->setText(QString::number(*variante->stockMinimo));
            }
        }

        // Label, input and note share one widget so that mostrar() can hide the three together
        // once the variant exists.
        inicial_ = new QWidget(lienzo);
        auto* deInicial = new QVBoxLayout(inicial_);
        deInicial->setContentsMargins(0, 0, 0, 0);
        stockInicial_ = campo(deInicial, inicial_, QStringLiteral("Cuántas hay ahora"),
                              "variante-stock-inicial", 9, QString());
        soloCaracteres(
            stockInicial_.campo, [](QChar c) { return c.isDigit(); }, 9);
        stockInicial_.campo->setInputMethodHints(Qt::ImhDigitsOnly);
        deInicial->insertWidget(
            2, rotulo(QStringLiteral("Queda como la primera entrada de su historial."), inicial_,
                      "apagado"));
        cuerpo->addWidget(inicial_);
        enStock_ = rotulo(QString(), lienzo, "apagado");
        enStock_->setObjectName(QStringLiteral("variante-en-stock"));
        cuerpo->addWidget(enStock_);

        cuerpo->addSpacing(6);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Su foto"), lienzo));
        sinFoto_ = rotulo(QStringLiteral("Guárdala y aquí mismo podrás ponerle su foto."), lienzo,
                          "apagado");
        sinFoto_->setObjectName(QStringLiteral("variante-sin-foto"));
        cuerpo->addWidget(sinFoto_);
        fotosCaja_ = new QVBoxLayout;
        cuerpo->addLayout(fotosCaja_);
        error_ = rotulo(QString(), lienzo, "error");
        error_->setObjectName(QStringLiteral("variante-error"));
        error_->hide();
        cuerpo->addWidget(error_);
        cuerpo->addStretch();
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        columna->addWidget(lineaDivisoria(this));
        auto* pie = new QHBoxLayout;
        pie->setContentsMargins(16, 8, 24, 16);
        quitar_ = new QPushButton(QStringLiteral("Quitar"), this);
        quitar_->setObjectName(QStringLiteral("variante-quitar"));
        quitar_->setProperty("variante", QStringLiteral("text"));
        quitar_->setProperty("error", true);
        quitar_->setIcon(icono(Icono::papelera, AppTheme::of(this).error));
        connect(quitar_, &QPushButton::clicked, this, [this] { quitar(); });
        pie->addWidget(quitar_);
        pie->addStretch();
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("variante-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        giro_ = giroEnBoton(guardar_, QSize(16, 16));
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        pie->addWidget(guardar_);
        columna->addLayout(pie);
        mostrar();
        if (!id_) {
            // The editor is not in its sheet yet while the constructor runs, so the focus waits
            // for the next turn of the event loop. The field may be gone by then, hence the
            // guarded pointer.
            QTimer::singleShot(0, nombre_.campo, [c = QPointer<QLineEdit>(nombre_.campo)] {
                if (c) {
                    c->setFocus();
                }
            });
        }
    }

    // The variant being edited as the product holds it now.
    const VarianteProducto* actual() const {
        // Null for a new variant, and also when the product no longer contains the id. The pointer
        // returned leads into salida_->producto, so it is good only until that product is replaced
        // and must not be kept across a wait.
        if (!id_) {
            return nullptr;
        }
        for (const VarianteProducto& v : salida_->producto.variantes) {
            if (v.id == *id_) {
                return &v;
            }
        }
        return nullptr;
    }

    // The variant's fields, every key present.
    Json datosDeVariante() const {
        // An empty field becomes a null value and not 0: "no price of its own" has to differ from
        // a price of zero.
        const auto monto = [](const QLineEdit* c) -> Json {
            if (c->text().trimmed().isEmpty()) {
                return Json();
            }
            const std::optional<double> v = decimalTecleado(c->text());
            return v ? Json(*v) : Json();
        };
        const QString codigo = codigo_.campo->text().trimmed();
        // Stays null both for an empty field and for a product without stock control, where the
        // input does not exist.
        const std::optional<qint64> minimo =
            minimo_.campo ? enteroDeVariante(minimo_.campo->text()) : std::nullopt;
        return Json{{"nombre", nombre_.campo->text().trimmed().toStdString()},
                    {"precio", monto(precio_.campo)},
                    {"costo", monto(costo_.campo)},
                    {"precioMayorista", monto(mayorista_.campo)},
                    {"codigo", codigo.isEmpty() ? Json() : Json(codigo.toStdString())},
                    {"stockMinimo", minimo ? Json(*minimo) : Json()}};
    }

    // Creates or changes the variant depending on id_. The argument is empty when the button calls
    // it, and is "mover" or "sacar" when it calls itself after the stock question.
    QCoro::Task<void> guardar(std::optional<QString> stockDelProducto = {}) {
        const QString nombre = nombre_.campo->text().trimmed();
        // Checked before the busy state is set, so this early return has nothing to undo.
        if (nombre.isEmpty()) {
            ponerErrores(FieldErrors{{QStringLiteral("nombre"),
                                      QStringLiteral("Ponle un nombre (por ejemplo, «Dorado»).")}});
            co_return;
        }
        ponerOcupado(true);
        ponerErrores(FieldErrors());
        // Errors from the previous attempt are cleared first, or they would still be on screen
        // beside the new answer.
        mostrarError(std::nullopt);
        QPointer<EditorDeVariante> sigue(this);
        const QString productoId = salida_->producto.id;
        // The ids are noted before the creation because the answer is the whole product and does
        // not point out the new variant.
        QSet<QString> antes;
        for (const VarianteProducto& v : salida_->producto.variantes) {
            antes.insert(v.id);
        }
        std::optional<QString> preguntaDeStock;
        try {
            if (!id_) {
                Json cuerpo = datosDeVariante();
                const std::optional<qint64> inicial =
                    salida_->producto.controlaStock ? enteroDeVariante(stockInicial_.campo->text())
                                                    : std::nullopt;
                // Zero or an empty field is left out of the request, so no first stock entry of 0
                // units is asked for.
                if (inicial && *inicial > 0) {
                    cuerpo["stockInicial"] = *inicial;
                }
                if (stockDelProducto) {
                    cuerpo["stockDelProducto"] = stockDelProducto->toStdString();
                }
                Producto nuevo = co_await datos_.crearVariante(productoId, std::move(cuerpo));
                salida_->cambiado = true;
                if (!sigue) {
                    co_return;
                }
                // From here on the stored product already contains the new variant, which
                // mostrar() needs in order to find it.
                salida_->producto = std::move(nuevo);
                // The new one is the id the product lacked; the server may tidy the name.
                std::optional<QString> hallada;
                std::optional<QString> porNombre;
                // If the product had a and b and the answer has a, b and c, then c is the new one.
                // A match by name is kept only as a fallback for when no id is new.
                for (const VarianteProducto& v : salida_->producto.variantes) {
                    if (!hallada && !antes.contains(v.id)) {
                        hallada = v.id;
                    }
                    if (!porNombre && nombreDeVariante(v) == nombre) {
                        porNombre = v.id;
                    }
                }
                id_ = hallada ? hallada : porNombre;
                if (!id_) {
                    // Not found in the answer: a second "Añadir" would make it twice.
                    cerrarCon(salida_->producto);
                    co_return;
                }
                showAppSnack(this,
                             QStringLiteral("Variante «%1» añadida. Ya puedes ponerle su foto.")
                                 .arg(nombre));
                ponerOcupado(false);
                // With id_ now set, this redraw turns the same editor into the editing one: the
                // title changes, the starting stock goes and the photo row appears.
                mostrar();
            } else {
                const QString varianteId = *id_;
                Json campos = datosDeVariante();
                Producto nuevo =
                    co_await datos_.cambiarVariante(productoId, varianteId, std::move(campos));
                salida_->cambiado = true;
                if (!sigue) {
                    co_return;
                }
                // A change ends the editor, unlike a creation, which leaves it open for the photo.
                cerrarCon(std::move(nuevo));
            }
        } catch (const ApiException& e) {
            if (!sigue) {
                co_return;
            }
            ponerOcupado(false);
            // A 409 with this field is a question and not a failure: the product has units of its
            // own and the server needs to know what to do with them. The field's text is the
            // amount shown in the question.
            const std::optional<QString> stock = e.errors().value(u"stockDelProducto");
            if (e.statusCode() == 409 && stock) {
                preguntaDeStock = stock;
            } else {
                // Errors tied to a field go under it; the general message is used only when the
                // answer names no field.
                ponerErrores(e.errors());
                mostrarError(e.errors().empty() ? std::optional<QString>(e.message())
                                                : std::nullopt);
            }
        }
        // Asked out here because co_await is not allowed inside a catch handler; the handler only
        // leaves the text behind.
        if (preguntaDeStock) {
            const std::optional<QString> respuesta = co_await preguntarStock(*preguntaDeStock);
            if (sigue && respuesta) {
                // Runs the whole save again, this time with the answer included. The fields are
                // read anew from the inputs, which have kept what was typed. Cancelling the
                // question skips this and leaves the editor ready to use.
                co_await guardar(respuesta);
            }
        }
    }

    // "mover", "sacar" or none for the product's own `stock` units.
    QCoro::Task<std::optional<QString>> preguntarStock(QString stock) {
        const QString nombre = nombre_.campo->text().trimmed();
        HojaDeDialogo h = hojaDeDialogo(QStringLiteral("El producto tiene %1 en stock").arg(stock));
        h.columna->addWidget(rotulo(QStringLiteral("Al pasar a variantes, cada una lleva su propio "
                                                   "stock. ¿Las %1 son de «%2»?")
                                        .arg(stock, nombre),
                                    h.raiz));
        QPushButton* cancelar =
            h.boton(QStringLiteral("Cancelar"), QStringLiteral("variante-stock-cancelar"), "text");
        QPushButton* sacar =
            h.boton(QStringLiteral("No, sácalas"), QStringLiteral("variante-stock-sacar"), "text");
        QPushButton* mover = h.boton(QStringLiteral("Sí, pásalas a «%1»").arg(nombre),
                                     QStringLiteral("variante-stock-mover"), "filled");
        mover->setDefault(true);
        AppSheet* hoja = h.hoja(this, QStringLiteral("variante-stock"), 560);
        connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
        // The code is 2 because QDialog already uses 0 for rejected and 1 for accepted. The three
        // buttons can then be told apart, and closing by rejection counts as cancelling.
        connect(sacar, &QPushButton::clicked, hoja, [hoja] { hoja->done(kSacarDelStock); });
        connect(mover, &QPushButton::clicked, hoja, &QDialog::accept);
        const int fin = co_await hoja->abrir();
        if (fin == QDialog::Accepted) {
            co_return QStringLiteral("mover");
        }
        if (fin == kSacarDelStock) {
            co_return QStringLiteral("sacar");
        }
        co_return std::nullopt;
    }

    QCoro::Task<void> quitar() {
        const VarianteProducto* v = actual();
        // Nothing to remove for a variant not yet created or no longer in the product, nor while
        // another request is running.
        if (!v || ocupado_) {
            co_return;
        }
        // Copied before the question, because v leads into a product that may be replaced while
        // the sheet waits for an answer.
        const QString varianteId = v->id;
        QPointer<EditorDeVariante> sigue(this);
        Pregunta pregunta{
            .titulo = QStringLiteral("¿Quitar «%1»?").arg(nombreDeVariante(*v)),
            .texto = QStringLiteral("Deja de verse en la página. Su historial de stock se guarda."),
            .si = QStringLiteral("Quitar"),
            .clave = QStringLiteral("variante-quitar")};
        const bool si = co_await preguntar(this, std::move(pregunta));
        if (!si || !sigue) {
            co_return;
        }
        // Busy like a save: a second tap would send a second removal.
        ponerOcupado(true);
        try {
            const QString productoId = salida_->producto.id;
            Producto nuevo = co_await datos_.quitarVariante(productoId, varianteId);
            salida_->cambiado = true;
            if (!sigue) {
                co_return;
            }
            // The variant is gone, so the editor closes with the product that remains.
            cerrarCon(std::move(nuevo));
        } catch (const ApiException& e) {
            if (!sigue) {
                co_return;
            }
            ponerOcupado(false);
            mostrarError(e.message());
        }
    }

    QCoro::Task<void> foto() {
        // A photo is stored under a variant's id, so the variant has to be saved first. Without a
        // file chooser there is nothing to open.
        if (!id_ || !selector_ || ocupado_) {
            co_return;
        }
        QPointer<EditorDeVariante> sigue(this);
        std::optional<ArchivoElegido> elegido;
        try {
            const QStringList extensiones = QStringLiteral("jpg jpeg png webp").split(u' ');
            const ElegirArchivo elegir(*selector_);
            elegido = co_await elegir.pedir(extensiones);
        } catch (const ErrorDeArchivo& e) {
            if (sigue) {
                showAppSnack(this, e.mensaje(), true);
            }
            co_return;
        }
        // Cancelling the choice gives no file and needs no message.
        if (!elegido || !sigue) {
            co_return;
        }
        ponerOcupado(true);
        const QString tipo = elegido->extension == u"png"    ? QStringLiteral("image/png")
                             : elegido->extension == u"webp" ? QStringLiteral("image/webp")
                                                             : QStringLiteral("image/jpeg");
        const QString productoId = salida_->producto.id;
        const QString varianteId = *id_;
        // The upload is handed over as a task so that conLasFotos can finish uploads and removals
        // in the same way.
        auto subida = datos_.subirFotoVariante(productoId, varianteId, elegido->bytes, tipo);
        co_await conLasFotos(std::move(subida));
    }

    // The photo is taken by value: the button that started this, and the product holding the
    // photo, are both replaced when the answer arrives.
    QCoro::Task<void> quitarFoto(FotoProducto foto) {
        if (ocupado_) {
            co_return;
        }
        // Busy like a save: a second tap would send a second removal.
        ponerOcupado(true);
        const QString productoId = salida_->producto.id;
        auto borrado = datos_.borrarFoto(productoId, foto.id);
        co_await conLasFotos(std::move(borrado));
    }

    // The product a photo upload or removal answers, shown; a refusal in the message bar.
    QCoro::Task<void> conLasFotos(QCoro::Task<Producto> escritura) {
        QPointer<EditorDeVariante> sigue(this);
        try {
            Producto nuevo = co_await std::move(escritura);
            salida_->cambiado = true;
            if (sigue) {
                // The editor stays open after a photo, so the product is replaced here instead of
                // being returned through cerrarCon.
                salida_->producto = std::move(nuevo);
            }
        } catch (const ApiException& e) {
            if (sigue) {
                showAppSnack(this, e.message(), true);
            }
        }
        // Reached on success and on refusal. After a refusal the product is unchanged, so the
        // redraw shows the same photos with their buttons enabled again.
        if (sigue) {
            ponerOcupado(false);
            mostrar();
        }
    }

    // Leaves respuesta empty, so abrirVariante reports a product only if something was written
    // earlier.
    void cerrar() { inventario::cerrarHojaDe(this, false); }

    // Ends the editor with the server's answer.
    void cerrarCon(Producto producto) {
        // Stored before the sheet closes, because abrirVariante reads the result as soon as its
        // wait ends.
        salida_->respuesta = std::move(producto);
        inventario::cerrarHojaDe(this, true);
    }

private:
    // Adds a label, its input and its error line to the box, in that order; the notes inserted by
    // the constructor count on those positions. The error line takes the input's object name with
    // "-error" at the end.
    CampoDelEditor campo(QVBoxLayout* caja, QWidget* lienzo, const QString& etiqueta,
                         const char* clave, int largo, const QString& pista, bool monto = false) {
        caja->addWidget(etiquetaDeCampo(etiqueta, lienzo));
        CampoDelEditor c;
        c.campo = new QLineEdit(lienzo);
        c.campo->setObjectName(QString::fromLatin1(clave));
        c.campo->setAccessibleName(etiqueta);
        c.campo->setPlaceholderText(pista);
        c.campo->setMaxLength(largo);
        if (monto) {
            // Amounts accept digits, the period and the comma; turning the text into a number is
            // left to decimalTecleado at save time.
            soloCaracteres(c.campo, esDeMontoDeVariante, largo);
            c.campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        caja->addWidget(c.campo);
        c.error = lineaDeError(lienzo);
        c.error->setObjectName(QString::fromLatin1(clave) + QStringLiteral("-error"));
        caja->addWidget(c.error);
        return c;
    }

    // A field without an entry gets an empty error, so passing an empty FieldErrors clears them.
    // The leading :: is needed because this class has its own mostrarError, which hides the free
    // function of that name.
    void ponerErrores(const FieldErrors& errores) {
        ::mostrarError(nombre_.error, nombre_.campo, errores.value(u"nombre"));
        ::mostrarError(precio_.error, precio_.campo, errores.value(u"precio"));
        ::mostrarError(codigo_.error, codigo_.campo, errores.value(u"codigo"));
        ::mostrarError(stockInicial_.error, stockInicial_.campo, errores.value(u"stockInicial"));
    }

    void mostrarError(const std::optional<QString>& texto) {
        error_->setText(texto.value_or(QString()));
        error_->setVisible(texto.has_value());
    }

    // Locks or frees the buttons that write to the server and swaps the save icon for the spinner.
    // The inputs stay editable meanwhile.
    void ponerOcupado(bool ocupado) {
        ocupado_ = ocupado;
        guardar_->setEnabled(!ocupado);
        quitar_->setEnabled(!ocupado);
        giro_->setVisible(ocupado);
        guardar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        // mostrar() throws the photo buttons away and makes new ones, so an entry may already be
        // null.
        for (QAbstractButton* b : botonesDeFoto_) {
            if (b) {
                b->setEnabled(!ocupado);
            }
        }
    }

    // Title, stock line, photos and buttons as the variant stands now.
    void mostrar() {
        const VarianteProducto* v = actual();
        const Producto& p = salida_->producto;
        titulo_->setTexto(!id_ ? QStringLiteral("Nueva variante")
                               : (v ? nombreDeVariante(*v) : QStringLiteral("Variante")));
        // The starting stock and the current stock exclude each other: the first is shown before
        // the variant exists, the second afterwards, and neither for a product without stock
        // control.
        inicial_->setVisible(!id_ && p.controlaStock);
        enStock_->setVisible(id_ && p.controlaStock && v);
        if (v) {
            enStock_->setText(QStringLiteral("En stock: %1. Para moverlo, usa Entrada, Salida o "
                                             "Ajustar en «En stock».")
                                  .arg(v->stock));
        }
        sinFoto_->setVisible(!id_);
        quitar_->setVisible(id_.has_value());
        guardar_->setText(id_ ? QStringLiteral("Guardar") : QStringLiteral("Añadir"));
        // The photo row is rebuilt whole each time, so the old one has to leave before the new one
        // is added to the layout.
        if (fotos_) {
            retirar(fotos_);
            fotos_ = nullptr;
        }
        // Emptied along with the row, so the list does not go on growing with buttons that are no
        // longer in use.
        botonesDeFoto_.clear();
        // A new variant has no id to hang photos from, so it gets no row and the note about saving
        // first is shown instead.
        if (!id_) {
            return;
        }
        auto* fila = new FilaQueSeParte(nullptr, 8);
        fila->setObjectName(QStringLiteral("variante-fotos"));
        fila->setMinimumHeight(kLadoEnElEditor);
        // If the variant is missing from the product the list is empty and only the add button
        // appears.
        const std::vector<FotoProducto> fotos = v ? v->fotos : std::vector<FotoProducto>{};
        for (const FotoProducto& f : fotos) {
            auto* lugar = new QWidget(fila);
            lugar->setObjectName(QStringLiteral("variante-foto-") + f.id);
            lugar->setFixedSize(kLadoEnElEditor, kLadoEnElEditor);
            miniaturaDeVariante(f.url, kLadoEnElEditor, red_, lugar);
            auto* cruz = new QToolButton(lugar);
            cruz->setObjectName(QStringLiteral("variante-foto-quitar"));
            cruz->setProperty("variante", QStringLiteral("outlined"));
            cruz->setIcon(icono(Icono::cerrar, AppTheme::of(this).onSurface));
            cruz->setIconSize(QSize(14, 14));
            cruz->setFixedSize(24, 24);
            // The button is 24 wide and starts at 84 - 26 = 58, so it ends at 82 and leaves a
            // margin of 2 at the right, the same as at the top.
            cruz->move(kLadoEnElEditor - 26, 2);
            ponerAyuda(cruz, QStringLiteral("Quitar foto"));
            cruz->setAccessibleName(QStringLiteral("Quitar foto"));
            // The photo is captured by value because the list being walked is local to this
            // method.
            connect(cruz, &QToolButton::clicked, this, [this, f] { quitarFoto(f); });
            botonesDeFoto_ << cruz;
            fila->agregar(lugar);
        }
        if (fotos.size() < std::size_t(kMasFotosDeVariante)) {
            auto* anadir = new QToolButton(fila);
            anadir->setObjectName(QStringLiteral("variante-foto"));
            anadir->setProperty("variante", QStringLiteral("outlined"));
            anadir->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            anadir->setIcon(icono(Icono::camara, AppTheme::of(this).primary));
            anadir->setIconSize(QSize(28, 28));
            anadir->setText(QStringLiteral("Añadir"));
            anadir->setFixedSize(kLadoEnElEditor, kLadoEnElEditor);
            connect(anadir, &QToolButton::clicked, this, [this] { foto(); });
            botonesDeFoto_ << anadir;
            fila->agregar(anadir);
        }
        fotos_ = fila;
        fotosCaja_->addWidget(fila);
        // The new buttons are born enabled, so the current busy state is applied to them again.
        ponerOcupado(ocupado_);
    }

    ProductosRemoteDataSource& datos_;
    // Shared with abrirVariante, which reads it after the sheet has closed and may have taken the
    // editor with it.
    std::shared_ptr<SalidaDelEditor> salida_;
    // May be null, and then foto() does nothing.
    FileSelector* selector_;
    QNetworkAccessManager red_;
    // Empty while the variant is new. Once set, the editor changes that variant instead of
    // creating another.
    std::optional<QString> id_;
    TextoRecortado* titulo_ = nullptr;
    CampoDelEditor nombre_, precio_, costo_, mayorista_, codigo_, minimo_, stockInicial_;
    QWidget* inicial_ = nullptr;
    QLabel* enStock_ = nullptr;
    QLabel* sinFoto_ = nullptr;
    QVBoxLayout* fotosCaja_ = nullptr;
    QWidget* fotos_ = nullptr;
    QList<QPointer<QAbstractButton>> botonesDeFoto_;
    QLabel* error_ = nullptr;
    QPushButton* quitar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    bool ocupado_ = false;
};

}  // namespace

Miniatura* miniaturaDeVariante(const std::optional<QString>& direccion, int lado,
                               QNetworkAccessManager& red, QWidget* parent) {
    // Returned at once with its glyph; the picture is filled in later, if there is an address and
    // the download succeeds.
    auto* miniatura = new Miniatura(lado, Icono::etiqueta, parent);
    miniatura->setObjectName(QStringLiteral("variante-miniatura"));
    if (direccion && !direccion->isEmpty()) {
        if (const std::optional<QUrl> url =
                enElOrigenDe(QUrl(AppConfig::apiBaseUrl()), *direccion)) {
            traerMiniatura(miniatura, red, *url);
        }
    }
    return miniatura;
}

QCoro::Task<std::optional<Producto>> abrirVariante(QWidget* contexto,
                                                   ProductosRemoteDataSource& datos,
                                                   Producto producto,
                                                   std::optional<VarianteProducto> variante,
                                                   FileSelector* selector) {
    // Created here and shared, so the result does not depend on how long the editor lives.
    auto salida = std::make_shared<SalidaDelEditor>();
    salida->producto = std::move(producto);
    auto* editor = new EditorDeVariante(datos, salida, variante, selector);
    auto* hoja = new AppSheet(contexto, editor,
                              SheetOptions{.maxWidth = 480, .maxHeight = 760, .fitContent = true});
    hoja->setObjectName(QStringLiteral("variante-hoja"));
    // However it closes (its cross, Escape, the shade), what was written comes back.
    co_await hoja->abrir();
    // No value means nothing was written and the caller can keep the product it had.
    co_return salida->resultado();
}

SeccionVariantes::SeccionVariantes(Producto producto, ProductosRemoteDataSource& datos,
                                   AlCambiar alCambiar, FileSelector* selector, QWidget* parent)
    : QWidget(parent),
      producto_(std::move(producto)),
      datos_(datos),
      alCambiar_(std::move(alCambiar)),
      selector_(selector),
      red_(std::make_unique<QNetworkAccessManager>()) {
    setObjectName(QStringLiteral("seccion-variantes"));
    // Only the first axis is named in this section; a product without variants may have none.
    opcion_ = producto_.ejes.empty() ? QString() : producto_.ejes.front().nombre;
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    construir();
}

// Defined here, where QNetworkAccessManager is a complete type, as its unique_ptr needs in order
// to delete it.
SeccionVariantes::~SeccionVariantes() = default;

void SeccionVariantes::ponerProducto(Producto producto) {
    // The name is taken from the product only when its first axis appears, as after adding the
    // first variant. On later updates opcion_ is kept, so a name being typed is not overwritten by
    // an unrelated change.
    if (producto_.ejes.empty() && !producto.ejes.empty() &&
        !producto.ejes.front().nombre.isEmpty()) {
        opcion_ = producto.ejes.front().nombre;
    }
    producto_ = std::move(producto);
    construir();
}

void SeccionVariantes::construir() {
    // Everything is rebuilt from producto_, with no attempt to update single cards, so what has to
    // survive is kept in members such as opcion_ and ocupado_.
    if (contenido_) {
        retirar(contenido_);
    }
    contenido_ = new QWidget(this);
    auto* caja = new QVBoxLayout(contenido_);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(8);
    std::vector<VarianteProducto> activas;
    for (const VarianteProducto& v : producto_.variantes) {
        // Inactive variants remain in the product but are not listed; with none active, the
        // section shows its introductory text and no option name.
        if (v.activo) {
            activas.push_back(v);
        }
    }
    caja->addWidget(tituloDeSeccion(QStringLiteral("Variantes"), contenido_));
    QLabel* explicacion = notaPequena(
        activas.empty()
            ? QStringLiteral("¿Lo tienes en varios colores, sabores o tamaños? Añade cada uno con "
                             "su precio, su stock y su foto.")
            : QStringLiteral("Cada una con su precio, su stock y su foto. En la página, al "
                             "elegirla, se ve la suya."),
        contenido_);
    explicacion->setObjectName(QStringLiteral("variantes-explicacion"));
    caja->addWidget(explicacion);
    // Both point into the content just retired, and they stay null when there are no active
    // variants. nombrarOpcion tests nombrar_ for that reason.
    campoDeOpcion_ = nullptr;
    nombrar_ = nullptr;
    if (!activas.empty()) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(6);
        auto* columnaDeOpcion = new QVBoxLayout;
        columnaDeOpcion->setSpacing(2);
        columnaDeOpcion->addWidget(etiquetaDeCampo(QStringLiteral("¿Qué se elige?"), contenido_));
        // Starts from opcion_, which follows each keystroke through textChanged, so unsaved text
        // comes back after a rebuild.
        campoDeOpcion_ = new QLineEdit(opcion_, contenido_);
        campoDeOpcion_->setObjectName(QStringLiteral("variantes-opcion"));
        campoDeOpcion_->setAccessibleName(QStringLiteral("¿Qué se elige?"));
        campoDeOpcion_->setPlaceholderText(QStringLiteral("Color, Sabor, Tamaño…"));
        campoDeOpcion_->setMaxLength(20);
        connect(campoDeOpcion_, &QLineEdit::textChanged, this,
                [this](const QString& t) { opcion_ = t; });
        connect(campoDeOpcion_, &QLineEdit::returnPressed, this, [this] { nombrarOpcion(); });
        columnaDeOpcion->addWidget(campoDeOpcion_);
        fila->addLayout(columnaDeOpcion, 1);
        nombrar_ = botonDeIcono(Icono::visto, QStringLiteral("Guardar el nombre"),
                                QStringLiteral("variantes-opcion-guardar"), contenido_);
        // The section can be rebuilt while the name is being saved, and the new button then has to
        // be born disabled.
        nombrar_->setEnabled(!ocupado_);
        connect(nombrar_, &QToolButton::clicked, this, [this] { nombrarOpcion(); });
        fila->addWidget(nombrar_, 0, Qt::AlignBottom);
        caja->addLayout(fila);
    }
    for (const VarianteProducto& v : activas) {
        auto* dentro = new QWidget;
        auto* fila = new QHBoxLayout(dentro);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(12);
        // The first photo represents the variant; without photos the thumbnail keeps its glyph.
        fila->addWidget(miniaturaDeVariante(
            v.fotos.empty() ? std::nullopt : std::optional<QString>(v.fotos.front().url),
            kLadoEnLaSeccion, *red_, dentro));
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        QLabel* titulo = rotulo(nombreDeVariante(v), dentro);
        titulo->setObjectName(QStringLiteral("variante-nombre"));
        textos->addWidget(titulo);
        // The detail line joins the price, the stock if it is controlled and the code if there is
        // one. A variant without a price shows the product's and says so, and a stock of 0 reads
        // "agotada" instead of a number.
        QStringList partes{v.precio
                               ? dolares(*v.precio)
                               : dolares(producto_.precio) + QStringLiteral(" (el del producto)")};
        if (producto_.controlaStock) {
            partes << (v.stock == 0 ? QStringLiteral("agotada")
                                    : QStringLiteral("stock %1").arg(v.stock));
        }
        if (v.codigo && !v.codigo->isEmpty()) {
            partes << *v.codigo;
        }
        QLabel* sub = notaPequena(partes.join(QStringLiteral(" · ")), dentro);
        sub->setObjectName(QStringLiteral("variante-detalle"));
        textos->addWidget(sub);
        fila->addLayout(textos, 1);
        auto* chevron = new QLabel(dentro);
        chevron->setPixmap(
            icono(Icono::derecha, AppTheme::of(this).onSurfaceVariant).pixmap(20, 20));
        fila->addWidget(chevron);
        // The card keeps its own copy of the variant, because activas ends with this method and
        // producto_ may be replaced before the click.
        auto* tarjeta = new AppCard(
            dentro, QMargins(12, 10, 12, 10), [this, v] { abrir(v); }, contenido_);
        tarjeta->setObjectName(QStringLiteral("variante-") + v.id);
        caja->addWidget(tarjeta);
    }
    auto* nueva = new QPushButton(QStringLiteral("Añadir variante"), contenido_);
    nueva->setObjectName(QStringLiteral("variante-nueva"));
    nueva->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
    // Called without a variant, which opens the editor in its creating mode.
    connect(nueva, &QPushButton::clicked, this, [this] { abrir(); });
    caja->addWidget(nueva, 0, Qt::AlignLeft);
    columna_->addWidget(contenido_);
}

QCoro::Task<void> SeccionVariantes::abrir(std::optional<VarianteProducto> variante) {
    QPointer<SeccionVariantes> sigue(this);
    const std::optional<Producto> nuevo =
        co_await abrirVariante(this, datos_, producto_, std::move(variante), selector_);
    if (sigue && nuevo) {
        // Called through a local copy, because the owner may rebuild or destroy this section in
        // response, and the function must outlive that.
        const AlCambiar alCambiar = alCambiar_;
        alCambiar(*nuevo);
    }
}

QCoro::Task<void> SeccionVariantes::nombrarOpcion() {
    const QString texto = opcion_.trimmed();
    // Nothing is sent for an empty name, a product without an axis to name, a name equal to the
    // saved one, or while another save is running. Enter in the field also arrives here, so
    // disabling the button would not be enough.
    if (texto.isEmpty() || producto_.ejes.empty() || texto == producto_.ejes.front().nombre ||
        ocupado_) {
        co_return;
    }
    QPointer<SeccionVariantes> sigue(this);
    // Copied before the wait, since the owner is told even if the section has been destroyed by
    // then.
    const AlCambiar alCambiar = alCambiar_;
    ocupado_ = true;
    if (nombrar_) {
        nombrar_->setEnabled(false);
    }
    try {
        Producto nuevo = co_await datos_.nombrarOpcion(producto_.id, texto);
        // The owner takes it even when the section has gone; a closed editor drops it.
        alCambiar(nuevo);
        if (sigue) {
            showAppSnack(this, QStringLiteral("Ahora en la página dice «%1».").arg(texto));
        }
    } catch (const ApiException& e) {
        if (sigue) {
            showAppSnack(this, e.message(), true);
        }
    }
    if (sigue) {
        ocupado_ = false;
        // This may not be the button disabled above: if the owner answered alCambiar with
        // ponerProducto, the section was rebuilt with a new one, born disabled because ocupado_
        // was still set. It is null if no active variants are left.
        if (nombrar_) {
            nombrar_->setEnabled(true);
        }
    }
}
