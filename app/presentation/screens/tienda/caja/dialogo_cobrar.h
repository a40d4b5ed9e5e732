#pragma once

#include "core/utils/clock.h"
#include "domain/entities/cliente_tienda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ChoiceChips;
class FilaQueSeParte;

// How the buyer pays and who buys, as the payment dialog ends.
struct Cobro {
    QString formaPago{};
    // Only for cash, when the amount typed reads.
    std::optional<double> recibido{};
    // Trimmed; none when blank.
    std::optional<QString> nombre{};
    std::optional<QString> telefono{};
    // Cleaned (capitals, no blanks, dots or dashes); none when blank.
    std::optional<QString> identificacion{};
};

// What the payment dialog is opened with: the ticket's total, whether it carries a coupon, and
// the partner's name and phone when the ticket has one.
struct DatosDelCobro {
    double total = 0;
    bool conCupon = false;
    std::optional<QString> nombre{};
    std::optional<QString> telefono{};
};

// The shop's customers matching a text; throws ApiException when they cannot be asked for.
using BuscarClientes = std::function<QCoro::Task<std::vector<ClienteTienda>>(QString)>;

// The payment dialog's content: the payment method, the cash received with its quick amounts
// and change, and the buyer, picked from a search (350 ms after the last keystroke, on the
// clock) or typed. Only the answer for the text still in the search field is shown.
class DialogoCobrar final : public QWidget {
public:
    DialogoCobrar(DatosDelCobro datos, BuscarClientes clientes, Clock& reloj, QWidget* parent);

    // Opens the dialog over `sobre` and gives the Cobro of "Confirmar venta", or none when it
    // is left with "Volver", Escape or the shade. The sheet is "cobrar".
    static QCoro::Task<std::optional<Cobro>> pedir(QWidget* sobre, DatosDelCobro datos,
                                                   BuscarClientes clientes, Clock& reloj);

    QLineEdit* recibe() const { return recibe_; }

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override;

private:
    void usar(QPushButton* confirmar, std::function<void(Cobro)> terminar);
    void alBuscar(const QString& texto);
    QCoro::Task<void> buscarYa(QString texto);
    void elegir(const ClienteTienda& cliente);
    void confirmar();
    void pintar();
    void pintarEncontrados();

    DatosDelCobro datos_;
    BuscarClientes clientes_;
    Clock& reloj_;
    std::function<void(Cobro)> terminar_;

    QString forma_ = QStringLiteral("efectivo");
    TimerHandle espera_;
    int busquedas_ = 0;
    bool buscando_ = false;
    std::vector<ClienteTienda> encontrados_;
    std::optional<QString> avisoBusqueda_;
    std::optional<ClienteTienda> elegido_;
    std::optional<QString> errorCedula_;

    ChoiceChips* formas_ = nullptr;
    QWidget* efectivo_ = nullptr;
    QLineEdit* recibe_ = nullptr;
    QLabel* vuelto_ = nullptr;
    QLineEdit* buscar_ = nullptr;
    QWidget* giro_ = nullptr;
    QLabel* aviso_ = nullptr;
    QWidget* lista_ = nullptr;
    QVBoxLayout* filas_ = nullptr;
    QWidget* elegidoFila_ = nullptr;
    QLabel* marcaElegido_ = nullptr;
    QLabel* elegidoLinea_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* telefono_ = nullptr;
    QLineEdit* cedula_ = nullptr;
    QLabel* errorDeCedula_ = nullptr;
    QPushButton* confirmar_ = nullptr;
};
