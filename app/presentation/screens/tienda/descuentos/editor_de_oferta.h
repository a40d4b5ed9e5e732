#pragma once

#include "core/utils/json.h"
#include "domain/entities/ofertas_tienda.h"
#include "domain/entities/producto.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/preguntar.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApiException;
class ChoiceChips;
class Clock;
class Desplegable;
class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SwitchRow;
class TiendaRemoteDataSource;

// What both offer editors share.

// An amount in a text field: "" for none, "12" without cents, else "12,50".
QString numeroDeCampo(const std::optional<double>& valor);
// The shortcut days: this week's Sunday (today on a Sunday) and the month's last day.
QDate esteDomingo(const QDate& hoy);
QDate finDeMes(const QDate& hoy);
// The picker's range for a day: from 365 days back to `ultima`, opening on the value (today
// without one) or on `ultima` when the value lies past it.
RangoDeFechas rangoDeOferta(const std::optional<QDate>& valor, const QDate& hoy,
                            const QDate& ultima);
// `topeDeOferta` of a day, as a day.
QDate topeDeDia(const QDate& hoy);
// What an amount field takes: digits, "." and ",".
bool esCifraDeMonto(QChar c);
// An amount as typed, or null when it is empty or no number.
Json montoLeido(const QString& texto);
// A field error in its line; with a field, the field is marked too.
void mostrarErrorDeCampo(QLabel* linea, QWidget* campo, const std::optional<QString>& error);
// The field error of `clave`, when there is one.
std::optional<QString> errorDeCampo(const QMap<QString, QString>& errores, const QString& clave);

// The dialog of an editor over `sobre`, at most 520 × 760, named `clave`; the editor ends it
// with terminarDialogoDeEditor. Awaited, it gives true after a save or removal, false from the
// editor's cross and none when dismissed.
QDialog* dialogoDeEditor(QWidget* sobre, QWidget* editor, const QString& clave);
void terminarDialogoDeEditor(QDialog* dialogo, bool hecho);
QCoro::Task<std::optional<bool>> esperarDialogoDeEditor(QDialog* dialogo);

// A day block of a form: its label, shortcut chips, the day button and "Sin fecha", and the
// field error under it.
class BloqueDeDia : public QWidget {
    Q_OBJECT
public:
    struct Atajo {
        QString etiqueta;
        std::function<QDate()> dia;
    };
    BloqueDeDia(const QString& prefijo, const QString& palabra, const QString& etiqueta,
                std::vector<Atajo> atajos, bool borrable, QWidget* parent = nullptr);

    const std::optional<QDate>& dia() const { return dia_; }
    void ponerDia(std::optional<QDate> dia);
    void ponerError(const std::optional<QString>& error);
    void ponerActivo(bool activo);

Q_SIGNALS:
    void elegirPedido();
    void cambiado();

private:
    std::optional<QDate> dia_;
    bool borrable_;
    QPushButton* boton_ = nullptr;
    QPushButton* sinFecha_ = nullptr;
    QLabel* error_ = nullptr;
};

// What both offer forms share: the header with its cross, the scrolling body, the field errors
// under their fields and the failure at its foot, the actions, the busy flag while a save or a
// removal runs, and the day pickers. Its keys start with `prefijo` ("ed-", "combo-").
class FormularioDeOferta : public QWidget {
    Q_OBJECT
public:
    bool ocupado() const { return ocupado_; }

Q_SIGNALS:
    // True after a save or removal, false from the cross.
    void terminar(bool hecho);

protected:
    FormularioDeOferta(Clock& reloj, QString prefijo, QWidget* parent);

    // The header and the body's column, which the form fills.
    QVBoxLayout* empezarFormulario(const QString& titulo);
    // The foot's failure, then the actions: "Quitar" only for a record that exists.
    void cerrarFormulario(bool conQuitar);
    // The error line of `clave` under `campo` (none: only the line).
    void lineaDeErrorDe(const QString& clave, QWidget* campo, QVBoxLayout* donde, QWidget* padre);
    BloqueDeDia* bloqueDeDia(const QString& palabra, const QString& etiqueta,
                             std::vector<BloqueDeDia::Atajo> atajos, bool borrable,
                             std::optional<QDate> dia, QVBoxLayout* donde);
    virtual void pintar() = 0;
    // The errors, the failure and the actions as they stand; `menos` names lines kept hidden.
    void pintarEstado(const QStringList& menos = {});
    QDate hoy() const;

    // A save (`guardando`) or a removal, sent while busy: true once it is done or queued.
    // A field error stays until the next save starts.
    QCoro::Task<void> escribir(QCoro::Task<void> escritura, bool guardando);
    // Asks, then removes through `borrar` while busy.
    QCoro::Task<void> preguntarYQuitar(Pregunta pregunta);
    virtual QCoro::Task<void> borrar() = 0;

public:
    virtual QCoro::Task<void> guardar() = 0;
    // Asks first.
    virtual QCoro::Task<void> quitar() = 0;

protected:
    // The day of `bloque` from the picker, up to `ultima`.
    QCoro::Task<void> elegirDia(BloqueDeDia* bloque, QDate ultima, QString ayuda);
    // Starts the busy state of a write; false while another runs.
    bool empezarEscritura(bool guardando);

    Clock& reloj_;
    QString prefijo_;
    QMap<QString, QString> errores_;
    std::optional<QString> error_;
    bool ocupado_ = false;
    BloqueDeDia* hasta_ = nullptr;
    BloqueDeDia* desde_ = nullptr;

private:
    QVBoxLayout* raiz_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QPushButton* quitar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QLabel* errorPie_ = nullptr;
    QMap<QString, QLabel*> lineas_;
    QMap<QString, QWidget*> campos_;
};

struct DatosDelEditor {
    bool cupon = false;
    std::optional<DescuentoTienda> descuento{};
    std::optional<CuponTienda> cuponActual{};
    std::vector<CategoriaProducto> categorias{};
    std::vector<Producto> productos{};
};

// The discount and coupon editor: the coupon flag chooses the coupon's fields. It checks
// nothing: the data source and the server answer with the field errors it shows.
class EditorDeOferta : public FormularioDeOferta {
    Q_OBJECT
public:
    EditorDeOferta(TiendaRemoteDataSource& tienda, Clock& reloj, DatosDelEditor datos,
                   QWidget* parent = nullptr);

    // The body a save sends.
    Json datos() const;
    QCoro::Task<void> guardar() override;
    QCoro::Task<void> quitar() override;
    QCoro::Task<void> elegirFecha(bool hasta);
    QCoro::Task<void> elegirProductos();

    const QStringList& productosElegidos() const { return productos_; }

private:
    void pintar() override;
    QCoro::Task<void> borrar() override;
    QCoro::Task<void> enviar_(Json cuerpo);

    TiendaRemoteDataSource& tienda_;
    DatosDelEditor d_;
    bool nuevo_;
    QString tipo_;
    QString alcance_;
    std::optional<QString> categoriaId_;
    QStringList productos_;
    bool unoPorCliente_ = false;
    bool activo_ = true;

    QLineEdit* nombre_ = nullptr;
    QLineEdit* codigo_ = nullptr;
    QLineEdit* valor_ = nullptr;
    QLineEdit* minimo_ = nullptr;
    QLineEdit* limite_ = nullptr;
    QWidget* bloqueValor_ = nullptr;
    QLabel* etiquetaValor_ = nullptr;
    QLabel* prefijoValor_ = nullptr;
    QLabel* sufijoValor_ = nullptr;
    QLabel* ayudaValor_ = nullptr;
    QWidget* bloqueCategoria_ = nullptr;
    Desplegable* categoria_ = nullptr;
    QPushButton* botonProductos_ = nullptr;
};

// Opens the discount and coupon editor over `sobre`; true after a save or removal.
QCoro::Task<std::optional<bool>> abrirEditorDeOferta(QWidget* sobre, TiendaRemoteDataSource& tienda,
                                                     Clock& reloj, DatosDelEditor datos);
