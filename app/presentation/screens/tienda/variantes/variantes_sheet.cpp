/*
 * Lets the user edit a product's axes and give each combination of their options its own price,
 * code and minimum. The constructor turns the product's axes into editable text; a change to the
 * options rebuilds the combination rows, while what is typed in a row is kept in a map under the
 * combination's key, outside the widgets. Saving computes the same combinations again, reads the
 * map and sends everything in one request. The server's product goes into a shared result, which
 * the opening coroutine returns. Widgets can be thrown away at any time because the handlers write
 * each edit to that state first.
 */
#include "presentation/screens/tienda/variantes/variantes_sheet.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/inventario/hojas_de_inventario.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Above this count the rows stop at 60 and saving is disabled: 8 options by 8 options make 64,
// which is too many. The summary spells the number out in its text, so both have to change
// together.
constexpr int kMasCombinaciones = 60;
constexpr int kMasEjes = 2;
constexpr int kAnchoDeLosEjes = 640;

// One axis being edited: its name and its options as typed.
struct EjeEnEdicion {
    QString nombre;
    QString opciones;
};

// What was typed in one combination's row.
struct PropioDeCombinacion {
    QString precio;
    QString codigo;
    QString minimo;
};

// The joined text serves as the row's label, as its key in the map and as the match against saved
// variants: Dorado and S give "Dorado / S". Order and letter case both count, so "dorado / S" is a
// different key.
QString claveDeCombinacion(const QStringList& valores) {
    return valores.join(QStringLiteral(" / "));
}

// The options of an axis, each once: a repeat (any case) would make equal combinations and
// so duplicate variants. The first spelling stays.
QStringList valoresSinRepetir(const QString& opciones) {
    QStringList unicos;
    QSet<QString> vistos;
    for (const QString& v : inventario::valores(opciones)) {
        // Folding the case makes "Dorado, dorado, Plata" come out as Dorado and Plata, while the
        // spelling that is kept stays as typed.
        const QString clave = v.toCaseFolded();
        if (!vistos.contains(clave)) {
            vistos.insert(clave);
            unicos << v;
        }
    }
    return unicos;
}

// Text that is not a whole number gives no value, and neither does an empty field, because
// toLongLong reports failure for it. " 12 " is trimmed and gives 12.
std::optional<qint64> enteroDeLaCombinacion(const QString& texto) {
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A missing text becomes a JSON null, so the key is still present in the request with no value.
Json nuloSiNo(const std::optional<QString>& texto) {
    return texto ? Json(texto->toStdString()) : Json();
}

// The axes in ejes_ and the rows in filas_ are the real state; the two boxes of widgets below are
// rebuilt from them. The data source is held by reference and must outlive the editor.
class EditorDeEjes final : public QWidget {
public:
    EditorDeEjes(ProductosRemoteDataSource& datos, Producto producto,
                 inventario::Resultado<Producto> resultado)
        : datos_(datos), producto_(std::move(producto)), resultado_(std::move(resultado)) {
        setObjectName(QStringLiteral("variantes"));
        for (const EjeVariante& eje : producto_.ejes) {
            // The options go back to one comma-separated text, the form in which the user edits
            // them and which valoresSinRepetir splits again.
            ejes_.push_back({eje.nombre, eje.valores.join(QStringLiteral(", "))});
        }
        // A product without axes opens with one suggested axis and no options. That makes zero
        // combinations, so saving stays disabled until something is typed.
        if (ejes_.empty()) {
            ejes_.push_back({QStringLiteral("Color"), QString()});
        }
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        columna->addWidget(inventario::cabecera(QStringLiteral("Variantes"), producto_.nombre,
                                                QStringLiteral("variantes"), this));
        auto* lienzo = new QWidget;
        cuerpo_ = new QVBoxLayout(lienzo);
        cuerpo_->setContentsMargins(24, 4, 24, 12);
        cuerpo_->setSpacing(8);
        // This note takes position 0 of the body. The two rebuilt boxes are inserted at fixed
        // positions 1 and 2, so another widget placed before them would shift both.
        cuerpo_->addWidget(notaPequena(
            QStringLiteral("Hasta dos características, como color y talla. Cada combinación lleva "
                           "su propio stock; el precio, si no le pones uno, es el del producto."),
            lienzo));
        lienzo_ = lienzo;
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        auto* pie = new QHBoxLayout;
        pie->setContentsMargins(24, 8, 24, 16);
        // Removing variants is offered only when the product came with axes. Otherwise quitar_
        // stays null, and mostrarOcupado checks for that.
        if (!producto_.ejes.empty()) {
            quitar_ = new QPushButton(QStringLiteral("Quitar variantes"), this);
            quitar_->setObjectName(QStringLiteral("variantes-quitar"));
            quitar_->setProperty("variante", QStringLiteral("text"));
            quitar_->setProperty("error", true);
            connect(quitar_, &QPushButton::clicked, this, [this] { guardar(true); });
            pie->addWidget(quitar_);
        }
        pie->addStretch();
        guardar_ = new QPushButton(QStringLiteral("Guardar"), this);
        guardar_->setObjectName(QStringLiteral("variantes-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        giro_ = giroEnBoton(guardar_, QSize(16, 16));
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(false); });
        pie->addWidget(guardar_);
        columna->addLayout(pie);
        // Comes last because building the axes also builds the combinations and ends in
        // mostrarOcupado, which uses the save button and its spinner.
        construirEjes();
    }

    // Every combination of one value of each axis with options, the first axis slowest.
    std::vector<QStringList> combinaciones() const {
        // The list starts with one empty combination for the first axis to extend. With Dorado,
        // Plateado and then S, M it grows from 1 to 2 to 4 entries: Dorado S, Dorado M, Plateado
        // S, Plateado M.
        std::vector<QStringList> lista{QStringList()};
        bool alguno = false;
        for (const EjeEnEdicion& eje : ejes_) {
            const QStringList valores = valoresSinRepetir(eje.opciones);
            // An axis without options is passed over. Multiplying by its zero values would wipe
            // out the combinations of the other axis.
            if (valores.isEmpty()) {
                continue;
            }
            alguno = true;
            std::vector<QStringList> siguientes;
            for (const QStringList& hasta : lista) {
                for (const QString& v : valores) {
                    siguientes.push_back(hasta + QStringList{v});
                }
            }
            lista = std::move(siguientes);
        }
        // Without this flag, a product with no options at all would return the empty starting
        // entry as if it were one real combination.
        return alguno ? lista : std::vector<QStringList>{};
    }

    // The row of a combination, made on first use from the variant of the same values.
    PropioDeCombinacion& propioDe(const QStringList& valores) {
        const QString clave = claveDeCombinacion(valores);
        auto donde = filas_.find(clave);
        if (donde != filas_.end()) {
            return donde->second;
        }
        PropioDeCombinacion propio;
        for (const VarianteProducto& v : producto_.variantes) {
            if (claveDeCombinacion(v.valores) == clave) {
                // Saved numbers become the text a user would type, the price with two decimals:
                // 12.5 shows as "12.50". A value the variant lacks becomes an empty field.
                propio = PropioDeCombinacion{
                    v.precio ? QString::number(*v.precio, 'f', 2) : QString(),
                    v.codigo.value_or(QString()),
                    v.stockMinimo ? QString::number(*v.stockMinimo) : QString(),
                };
            }
        }
        // A std::map does not move its elements when others are added, so the returned reference
        // stays good while the editor lives. The field handlers of each row depend on this.
        return filas_.emplace(clave, std::move(propio)).first->second;
    }

private:
    // Rebuilds every axis row from ejes_. It must run after any axis is added or removed, because
    // the handlers hold the position of their axis and would otherwise write to the wrong one.
    void construirEjes() {
        if (ejesCaja_) {
            retirar(ejesCaja_);
        }
        ejesCaja_ = new QWidget(lienzo_);
        auto* caja = new QVBoxLayout(ejesCaja_);
        caja->setContentsMargins(0, 0, 0, 0);
        caja->setSpacing(8);
        for (std::size_t i = 0; i < ejes_.size(); ++i) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(8);
            auto* nombre = new QLineEdit(ejes_[i].nombre, ejesCaja_);
            nombre->setObjectName(QStringLiteral("eje-nombre-%1").arg(i));
            nombre->setPlaceholderText(QStringLiteral("Característica"));
            nombre->setAccessibleName(QStringLiteral("Característica"));
            nombre->setMaxLength(20);
            nombre->setFixedWidth(120);
            connect(nombre, &QLineEdit::textChanged, this,
                    [this, i](const QString& t) { ejes_[i].nombre = t; });
            fila->addWidget(nombre);
            auto* opciones = new QLineEdit(ejes_[i].opciones, ejesCaja_);
            opciones->setObjectName(QStringLiteral("eje-valores-%1").arg(i));
            opciones->setPlaceholderText(QStringLiteral("Dorado, Plateado"));
            opciones->setAccessibleName(QStringLiteral("Opciones, separadas por comas"));
            ponerAyuda(opciones, QStringLiteral("Opciones, separadas por comas"));
            // Only the combinations are rebuilt on each keystroke. Rebuilding the axes too would
            // replace the very field being typed in and lose its focus and cursor.
            connect(opciones, &QLineEdit::textChanged, this, [this, i](const QString& t) {
                ejes_[i].opciones = t;
                construirCombinaciones();
            });
            fila->addWidget(opciones, 1);
            // The remove button appears only with two axes, so at least one row always remains to
            // edit.
            if (ejes_.size() >= 2) {
                QToolButton* quitar =
                    botonDeIcono(Icono::cerrar, QStringLiteral("Quitar esta característica"),
                                 QStringLiteral("eje-quitar-%1").arg(i), ejesCaja_,
                                 AppTheme::of(this).onSurfaceVariant);
                connect(quitar, &QToolButton::clicked, this, [this, i] {
                    // The pressed button belongs to the box that construirEjes replaces, so the
                    // old box goes through retirar; a direct delete would destroy the sender
                    // during its own signal.
                    ejes_.erase(ejes_.begin() + qsizetype(i));
                    construirEjes();
                });
                fila->addWidget(quitar);
            }
            caja->addLayout(fila);
        }
        if (ejes_.size() < kMasEjes) {
            auto* anadir = new QPushButton(QStringLiteral("Añadir otra característica"), ejesCaja_);
            anadir->setObjectName(QStringLiteral("eje-anadir"));
            anadir->setProperty("variante", QStringLiteral("text"));
            anadir->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
            connect(anadir, &QPushButton::clicked, this, [this] {
                ejes_.push_back({QStringLiteral("Talla"), QString()});
                construirEjes();
            });
            caja->addWidget(anadir, 0, Qt::AlignLeft);
        }
        cuerpo_->insertWidget(1, ejesCaja_);
        construirCombinaciones();
    }

    void construirCombinaciones() {
        if (combinacionesCaja_) {
            retirar(combinacionesCaja_);
        }
        combinacionesCaja_ = new QWidget(lienzo_);
        auto* caja = new QVBoxLayout(combinacionesCaja_);
        caja->setContentsMargins(0, 4, 0, 0);
        caja->setSpacing(6);
        const std::vector<QStringList> todas = combinaciones();
        const qsizetype n = qsizetype(todas.size());
        QString resumen =
            n == 0 ? QStringLiteral("Escribe las opciones para ver las combinaciones.")
                   : QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("combinación")
                                                               : QStringLiteral("combinaciones"));
        // The summary still tells the full count, say 64, although only the first 60 rows are
        // built below.
        if (n > kMasCombinaciones) {
            resumen += QStringLiteral(": como mucho 60.");
        }
        QLabel* linea =
            rotulo(resumen, combinacionesCaja_, n > kMasCombinaciones ? "error" : nullptr);
        linea->setObjectName(QStringLiteral("variantes-resumen"));
        caja->addWidget(linea);
        for (qsizetype i = 0; i < std::min<qsizetype>(n, kMasCombinaciones); ++i) {
            caja->addWidget(filaDeCombinacion(todas[std::size_t(i)], i));
        }
        // The message moves to the new label so that a rebuild does not erase it. The old label is
        // read here after its box went through retirar, so retirar must not destroy the box on the
        // spot.
        error_ = rotulo(error_ ? error_->text() : QString(), combinacionesCaja_, "error");
        error_->setObjectName(QStringLiteral("variantes-error"));
        error_->setVisible(!error_->text().isEmpty());
        caja->addWidget(error_);
        cuerpo_->insertWidget(2, combinacionesCaja_);
        // Keeps the full count, not the number of rows drawn, and is set before mostrarOcupado,
        // which decides from it whether saving is allowed.
        hayCombinaciones_ = n;
        mostrarOcupado();
    }

    QWidget* filaDeCombinacion(const QStringList& valores, qsizetype i) {
        auto* fila = new QWidget(combinacionesCaja_);
        fila->setObjectName(QStringLiteral("combinacion-%1").arg(i));
        auto* caja = new QHBoxLayout(fila);
        caja->setContentsMargins(0, 0, 0, 0);
        caja->setSpacing(6);
        QLabel* nombre = rotulo(claveDeCombinacion(valores), fila);
        nombre->setObjectName(QStringLiteral("combinacion-nombre"));
        caja->addWidget(nombre, 3);
        PropioDeCombinacion& propio = propioDe(valores);
        // Builds one field bound to a member of the stored row through a member pointer, so the
        // three fields share the same code. The handler holds a reference to the map's element,
        // not to the widget's row.
        const auto campo = [&](QString PropioDeCombinacion::*miembro, const char* clave,
                               const QString& etiqueta) {
            auto* c = new QLineEdit(propio.*miembro, fila);
            c->setObjectName(QString::fromLatin1(clave));
            c->setPlaceholderText(etiqueta);
            c->setAccessibleName(etiqueta);
            connect(c, &QLineEdit::textChanged, this,
                    [&propio, miembro](const QString& t) { propio.*miembro = t; });
            caja->addWidget(c, 2);
            return c;
        };
        QLineEdit* precio =
            campo(&PropioDeCombinacion::precio, "combinacion-precio", QStringLiteral("$ Precio"));
        precio->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        soloCaracteres(
            precio, [](QChar c) { return c.isDigit() || c == u'.' || c == u','; }, 14);
        campo(&PropioDeCombinacion::codigo, "combinacion-codigo", QStringLiteral("Código"));
        QLineEdit* minimo =
            campo(&PropioDeCombinacion::minimo, "combinacion-minimo", QStringLiteral("Avisar en"));
        minimo->setInputMethodHints(Qt::ImhDigitsOnly);
        soloCaracteres(
            minimo, [](QChar c) { return c.isDigit(); }, 9);
        return fila;
    }

    // Saving needs from 1 to 60 combinations and no request under way. Each rebuild of the
    // combinations and each start or failure of a save must call this to keep the buttons right.
    void mostrarOcupado() {
        guardar_->setEnabled(!ocupado_ && hayCombinaciones_ > 0 &&
                             hayCombinaciones_ <= kMasCombinaciones);
        guardar_->setIcon(ocupado_ ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        giro_->setVisible(ocupado_);
        if (quitar_) {
            quitar_->setEnabled(!ocupado_);
        }
    }

    void mostrarError(const QString& texto) {
        error_->setText(texto);
        error_->setVisible(!texto.isEmpty());
    }

    // With quitarTodas both lists stay empty, which is how the removal of all variants is sent.
    // Otherwise it checks the names, builds the lists and sends them.
    QCoro::Task<void> guardar(bool quitarTodas) {
        std::vector<EjeVariante> ejes;
        Json variantes = Json::array();
        if (!quitarTodas) {
            for (const EjeEnEdicion& eje : ejes_) {
                const QStringList valores = valoresSinRepetir(eje.opciones);
                // Applies the same skip as combinaciones, so the axes sent match the values of
                // each variant in number and order.
                if (!valores.isEmpty()) {
                    ejes.push_back({eje.nombre.trimmed(), valores});
                }
            }
            // Checked before the sheet is marked busy, so this early exit leaves the buttons
            // usable. An axis without options needs no name, as it was dropped above.
            for (const EjeVariante& eje : ejes) {
                if (eje.nombre.isEmpty()) {
                    mostrarError(
                        QStringLiteral("Ponle nombre a cada característica (Color, Talla…)."));
                    co_return;
                }
            }
            for (const QStringList& valores : combinaciones()) {
                const PropioDeCombinacion& propio = propioDe(valores);
                Json deValores = Json::array();
                for (const QString& v : valores) {
                    deValores.push_back(v.toStdString());
                }
                // An empty price is sent as null; as the note at the top of the sheet tells the
                // user, the product's price then applies.
                const std::optional<double> precio = propio.precio.trimmed().isEmpty()
                                                         ? std::nullopt
                                                         : decimalTecleado(propio.precio);
                const QString codigo = propio.codigo.trimmed();
                const std::optional<qint64> minimo = enteroDeLaCombinacion(propio.minimo);
                variantes.push_back(Json{
                    {"valores", std::move(deValores)},
                    {"precio", precio ? Json(*precio) : Json()},
                    {"codigo",
                     nuloSiNo(codigo.isEmpty() ? std::nullopt : std::optional<QString>(codigo))},
                    {"stockMinimo", minimo ? Json(*minimo) : Json()}});
            }
        }
        // Set before the wait so that both buttons are disabled while the request runs and a
        // second press cannot send it twice.
        ocupado_ = true;
        mostrarError(QString());
        mostrarOcupado();
        // The sheet can be closed while the server answers. After the wait no member may be
        // touched until this pointer shows that the editor still exists.
        QPointer<EditorDeEjes> sigue(this);
        try {
            Producto nuevo = co_await datos_.guardarVariantes(producto_.id, std::move(ejes),
                                                              std::move(variantes));
            if (!sigue) {
                co_return;
            }
            *resultado_ = std::move(nuevo);
            // The product is stored before closing, because the coroutine waiting on the sheet
            // holds the same shared result.
            inventario::cerrarHojaDe(this, true);
        } catch (const ApiException& e) {
            if (!sigue) {
                co_return;
            }
            // Only a failure clears the busy state, since success closes the sheet. The typed rows
            // are untouched, so the user can correct and try again.
            ocupado_ = false;
            mostrarOcupado();
            const auto primero = e.errors().first();
            mostrarError(primero ? primero->second : e.message());
        }
    }

    ProductosRemoteDataSource& datos_;
    Producto producto_;
    inventario::Resultado<Producto> resultado_;
    std::vector<EjeEnEdicion> ejes_;
    // Kept by key while the sheet lives, so a value typed again brings its row back.
    std::map<QString, PropioDeCombinacion> filas_;
    QWidget* lienzo_ = nullptr;
    QVBoxLayout* cuerpo_ = nullptr;
    QWidget* ejesCaja_ = nullptr;
    QWidget* combinacionesCaja_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* quitar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    qsizetype hayCombinaciones_ = 0;
    bool ocupado_ = false;
};

}  // namespace

QCoro::Task<std::optional<Producto>> abrirVariantes(QWidget* contexto,
                                                    ProductosRemoteDataSource& datos,
                                                    Producto producto) {
    // Shared between this coroutine and the editor, so it remains valid whichever of them ends
    // first. It stays empty unless a save succeeds.
    auto resultado = std::make_shared<std::optional<Producto>>();
    auto* editor = new EditorDeEjes(datos, std::move(producto), resultado);
    std::optional<Producto> nuevo =
        co_await inventario::abrir<Producto>(contexto, editor, resultado, kAnchoDeLosEjes);
    co_return nuevo;
}
