#pragma once

#include "domain/entities/consulta_clinica.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class QVBoxLayout;

// The ICD-10 diagnoses that a consultation, a prescription and a certificate carry: the list
// view and the dialog that finds one on the server or takes one typed by hand.

// Finds the diagnoses for a search text (words or a code): the clinical source's cie10.
using BusquedaCie10 = std::function<QCoro::Task<std::vector<HcDiagnostico>>(QString)>;

// "Presuntivo" for "PRE", "Definitivo" for "DEF", empty for anything else.
QString etiquetaDeTipoCie(const QString& tipo);

// `lista` with `nuevo` at its end; none when a listed diagnosis has exactly that code (the
// texts compared as they are: "J03.9" and "J03.90" are two codes).
std::optional<std::vector<HcDiagnostico>> conDiagnosticoAnadido(
    const std::vector<HcDiagnostico>& lista, const HcDiagnostico& nuevo);
// `lista` with the diagnosis at `fila` given `tipo` (its code and description kept).
std::vector<HcDiagnostico> conTipoEnFila(std::vector<HcDiagnostico> lista, std::size_t fila,
                                         const QString& tipo);
// `lista` without the diagnosis at `fila`.
std::vector<HcDiagnostico> sinFilaDeDiagnostico(std::vector<HcDiagnostico> lista, std::size_t fila);

// What the code field takes from the search text when the doctor switches to typing by hand:
// the trimmed text in capitals when it starts with a letter and a digit ("j03" → "J03"),
// otherwise nothing (words are no code).
QString codigoDesdeLaBusqueda(const QString& buscado);
// The code field's message: none once normalizarCie10 of `codigo` has the ICD-10 form.
std::optional<QString> errorDeCodigoCie(const QString& codigo);
// The description field's message: none unless it is blank.
std::optional<QString> errorDeDescripcionCie(const QString& descripcion);
// The diagnosis typed by hand: the normalised code, the trimmed description and "PRE"; none
// while either field has a message.
std::optional<HcDiagnostico> diagnosticoEscrito(const QString& codigo, const QString& descripcion);
// The line shown while the dialog has no results for the search text.
QString avisoSinResultadosCie(const QString& buscado);
// The height of the dialog's content in a window `altoDeVentana` high: what is left above an
// on-screen keyboard `teclado` high (none on the desktop) less 260, kept in 180 to 420.
int altoDelBuscadorCie(int altoDeVentana, int teclado = 0);

// Shows over `contexto` the dialog "Diagnóstico CIE-10" (the sheet "cie"): a search 300 ms
// after the doctor's last keystroke (on `reloj`), of which only the newest answer shows, and
// a manual mode for a code and a description. Gives the result tapped (as the server sent it)
// or the diagnosis typed (always "PRE"); none when cancelled or dismissed.
// Keys: "cie-buscar", "cie-buscando", "cie-vacio", "cie-" + code for each result,
// "cie-codigo", "cie-descripcion" (with "-error" for their messages), "cie-a-mano",
// "cie-cancelar", "cie-aceptar".
QCoro::Task<std::optional<HcDiagnostico>> buscarDiagnostico(QWidget* contexto,
                                                            BusquedaCie10 busqueda, Clock& reloj);

// The diagnoses of a document, as its owner holds them: the view keeps no list of its own and
// hands every change to `alCambiar` as the whole new list, for the owner to show again (with
// mostrar(), or a new view, retired with retirar() when done from inside `alCambiar`). Without
// `alCambiar` it is read-only, and hidden while it has no diagnoses. `error` (the owner's check)
// shows under the cards.
// Keys: "diagnostico-titulo", "diagnostico-anadir", "diagnostico-vacio", "diagnostico-error";
// per row i from 0 "diagnostico-i" (the card), "diagnostico-codigo-i",
// "diagnostico-descripcion-i", "diagnostico-tipo-i" (the toggle, or the label when read-only;
// its segments "diagnostico-tipo-i-PRE" and "-DEF") and "diagnostico-quitar-i".
class ListaDeDiagnosticos : public QWidget {
    Q_OBJECT
public:
    using AlCambiar = std::function<void(std::vector<HcDiagnostico>)>;

    ListaDeDiagnosticos(std::vector<HcDiagnostico> diagnosticos, BusquedaCie10 busqueda,
                        Clock& reloj, AlCambiar alCambiar = {},
                        std::optional<QString> error = std::nullopt, QWidget* parent = nullptr);

    bool editable() const { return bool(alCambiar_); }
    const std::vector<HcDiagnostico>& diagnosticos() const { return diagnosticos_; }

    // Shows the owner's new list and message in place of the old ones.
    void mostrar(std::vector<HcDiagnostico> diagnosticos,
                 std::optional<QString> error = std::nullopt);

private:
    void construir();
    void cambiar(std::vector<HcDiagnostico> nueva);
    QCoro::Task<void> anadir();

    std::vector<HcDiagnostico> diagnosticos_;
    BusquedaCie10 busqueda_;
    Clock& reloj_;
    AlCambiar alCambiar_;
    std::optional<QString> error_;
    // Hidden for being read-only and empty, not by the owner.
    bool ocultaPorVacia_ = false;

    QVBoxLayout* columna_ = nullptr;
    QWidget* cuerpo_ = nullptr;
};
