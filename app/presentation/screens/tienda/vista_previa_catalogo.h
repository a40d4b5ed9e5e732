#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// One product card of the catalogue preview.
struct ProductoDeVistaPrevia {
    std::optional<double> antes{};  // the before price of a running offer
    QString nombre{};
    double precio = 0;
};

// What the catalogue preview draws; the editor builds it from its state on every rebuild.
struct EntradaDeVistaPrevia {
    QMap<QString, QString> colores{};  // role -> "#RRGGBB"
    QString letraTitulos{};
    QString letraTexto{};
    QString titulo{};
    std::optional<QString> seccion{};
    std::vector<ProductoDeVistaPrevia> productos{};  // at most two are drawn
    bool mostrarPrecios = true;
};

// The small live sample of a catalogue's look under "Así se verá": a header band with the title,
// one section title, two product cards and a footer band, in the catalogue's colours and fonts.
class VistaPreviaCatalogo : public QWidget {
    Q_OBJECT
public:
    explicit VistaPreviaCatalogo(EntradaDeVistaPrevia entrada, QWidget* parent = nullptr);
    ~VistaPreviaCatalogo() override;

    const EntradaDeVistaPrevia& entrada() const { return entrada_; }

private:
    EntradaDeVistaPrevia entrada_;
};
