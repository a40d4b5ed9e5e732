#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDateTime;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct HcFicha;

// From this window width the three actions stand in the header row; narrower, under the name.
inline constexpr double kAnchoDeCabeceraAncha = 760;

// The age as the header writes it: for 0 or 1 year the MSP's text for the birth date at `ahora`
// when there is one, else the number and "año" (exactly 1) or "años"; none without `edad`.
std::optional<QString> edadDeCabecera(const HcFicha& ficha, const QDateTime& ahora);

// The line under the name: the document with its kind, the age and the contact, joined with
// " · ", each when present.
QString subtituloDeFicha(const HcFicha& ficha, const QDateTime& ahora);

// What the header's buttons do; an empty one leaves its button disabled. `menu` gets the value
// of the entry chosen in "Más": "identificacion", "cambios", "accesos", "nacimiento".
struct AccionesDeCabecera {
    std::function<void()> volver;
    std::function<void()> pdf;
    std::function<void()> nuevaConsulta;
    std::function<void()> nuevaReceta;
    std::function<void(const QString& valor)> menu;
    // Whether the menu, as it opens, offers "Escribir por WhatsApp".
    std::function<bool()> conChat;
};

// The top of a patient's file: the way back, the name and its line, the PDF, "Consulta" and
// "Receta" actions and the "Más" menu, whose entries are built each time it opens.
//
// Keys: "ficha-volver", "ficha-nombre", "ficha-subtitulo", "ficha-pdf", "ficha-consulta",
// "ficha-receta", "ficha-mas"; the menu's entries "ficha-menu-" + value.
class CabeceraDeFicha : public QWidget {
    Q_OBJECT
public:
    explicit CabeceraDeFicha(AccionesDeCabecera acciones, QWidget* parent = nullptr);

    // Shows this file's patient, in place of the one shown.
    void poner(const HcFicha& ficha, const QDateTime& ahora);

    // The actions stand in the header row (a wide window).
    bool ancha() const { return ancha_; }
    QMenu* menu() const { return menu_; }
    QPushButton* pdf() const { return pdf_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void colocar();
    void llenarMenu();

    AccionesDeCabecera acciones_;
    bool ancha_ = false;
    bool colocada_ = false;
    QLabel* nombre_;
    QLabel* subtitulo_;
    QWidget* botones_;
    QPushButton* pdf_;
    QToolButton* mas_;
    QMenu* menu_;
    QHBoxLayout* fila_;
    QVBoxLayout* segunda_;
};
