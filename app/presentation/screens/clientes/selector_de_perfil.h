#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ChoiceChips;
enum class Icono;

// The business profile chooser of a client business: five chips in a fixed order ("General",
// "Medicina", "Venta directa", "Tienda", "Flotas"), each named "perfil-" + its value, wrapping
// onto more lines, 8 apart. It shows the value it is given (none chosen for a value it does not
// know) and never changes it itself: a tap, also on the chosen chip, hands that chip's value to
// the callback, and the caller gives the new value back with setValor. Without a callback the
// chips are off but still show the choice.
class SelectorDePerfil : public QWidget {
    Q_OBJECT
public:
    struct OpcionDePerfil {
        Icono icono;
        QString nombre;
        QString valor;
    };
    static const QList<OpcionDePerfil>& opciones();

    SelectorDePerfil(QString valor, std::function<void(const QString&)> alCambiar,
                     QWidget* parent = nullptr);

    const QString& valor() const { return valor_; }
    void setValor(const QString& valor);

    ChoiceChips* chips() const { return chips_; }

protected:
    void changeEvent(QEvent* evento) override;

private:
    void pintarIconos();

    QString valor_;
    std::function<void(const QString&)> alCambiar_;
    ChoiceChips* chips_;
};
