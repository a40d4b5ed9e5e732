#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

template <typename T>
class QFuture;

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

// The screen family of a catalogue font: "catalogo-" and the font's name as the settings write
// it ("catalogo-Playfair Display").
QString familiaDeCatalogo(const QString& nombre);
// The loading of that font's regular and bold faces from the application's assets, started at
// most once per process and shared by whoever asks; it always completes, and a font that could
// not be loaded stays in the default font for the rest of the process. UI thread only. A
// future takes a single continuation, so wait on it through `alCargarLetraDeCatalogo`.
QFuture<void> cargarLetraDeCatalogo(const QString& nombre);
// Starts that font's loading if need be and calls `listo` on the UI thread once it has ended (at
// once when it had), unless `contexto` is gone by then.
void alCargarLetraDeCatalogo(const QString& nombre, QObject* contexto, std::function<void()> listo);
// The family Qt registered that font's faces under, once loaded; none before, or when it failed.
std::optional<QString> letraDeCatalogoCargada(const QString& nombre);
// How many times that font's faces have been read from the assets in this process.
int lecturasDeLetraDeCatalogo(const QString& nombre);

// The small live sample of a catalogue's look under "Así se verá": a header band with the title,
// one section title, two product cards and a footer band, in the catalogue's colours and fonts.
// Once shown it loads its two fonts and builds itself again when they arrive. Keys:
// "catalogo-vista-previa", the header band "catalogo-vista-previa-cabecera" with
// "catalogo-vista-previa-titulo", "catalogo-vista-previa-seccion",
// "catalogo-vista-previa-pie", the cards' "tarjeta" (an empty second place:
// "catalogo-vista-previa-hueco") and inside each "tarjeta-oferta", "tarjeta-nombre",
// "tarjeta-precio", "tarjeta-antes", "tarjeta-disponible".
class VistaPreviaCatalogo : public QWidget {
    Q_OBJECT
public:
    explicit VistaPreviaCatalogo(EntradaDeVistaPrevia entrada, QWidget* parent = nullptr);
    ~VistaPreviaCatalogo() override;

    const EntradaDeVistaPrevia& entrada() const { return entrada_; }
    // As wide as it may be: a layout that centres it gives it its hint.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Letras {
        std::optional<QString> titulos;
        std::optional<QString> texto;
        bool operator==(const Letras&) const = default;
    };

    Letras letrasCargadas() const;
    void construir();
    void cargarLetras();

    EntradaDeVistaPrevia entrada_;
    QWidget* contenido_ = nullptr;
    Letras puestas_;  // the loaded families the content was built with
    bool vista_ = false;
};
