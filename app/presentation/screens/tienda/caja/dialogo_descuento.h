#pragma once

#include "domain/entities/caja.h"
#include "presentation/screens/tienda/caja/reglas_de_caja.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ChoiceChips;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Descuento o cupón": one manual discount (a percentage or an amount) or one coupon code for
// the ticket, or "Sin descuento" to take both off. It always starts on "% a mano", empty.
class DialogoDescuento final : public QWidget {
public:
    DialogoDescuento(double trasCombos, QWidget* parent);

    // Over `sobre`; none when dismissed. The sheet is "desc".
    static QCoro::Task<std::optional<DescuentoElegido>> pedir(QWidget* sobre, double trasCombos);

    QLineEdit* valor() const { return valor_; }

private:
    void usar(QPushButton* quitar, QPushButton* listo, std::function<void(DescuentoElegido)> fin);
    void pintar();

    double trasCombos_;
    QString tipo_ = QStringLiteral("porcentaje");
    ChoiceChips* tipos_ = nullptr;
    QLabel* etiqueta_ = nullptr;
    QLabel* prefijo_ = nullptr;
    QLineEdit* valor_ = nullptr;
    QLabel* sufijo_ = nullptr;
    QLabel* nota_ = nullptr;
    std::function<void(DescuentoElegido)> fin_;
};

// Which of the shop's partners buys: a search by name or number over the register's partners;
// a row ends the dialog with that partner. `palabra` is the shop's "socia" or "socio".
class DialogoSocia final : public QWidget {
public:
    DialogoSocia(std::vector<SociaCaja> socias, QString palabra, QWidget* parent);

    // Over `sobre`; none with "Cancelar" or when dismissed. The sheet is "socia".
    static QCoro::Task<std::optional<SociaCaja>> pedir(QWidget* sobre,
                                                       std::vector<SociaCaja> socias,
                                                       QString palabra);

    QLineEdit* buscar() const { return buscar_; }
    QSize sizeHint() const override { return {380, 360}; }

private:
    void pintar();

    std::vector<SociaCaja> socias_;
    QString palabra_;
    QLineEdit* buscar_ = nullptr;
    QVBoxLayout* filas_ = nullptr;
    std::function<void(SociaCaja)> fin_;
};
