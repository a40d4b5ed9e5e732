#pragma once

#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/editor_de_documento.h"
#include "presentation/screens/historia/guardado_de_borrador.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class FranjaDeAlergias;
class ListaDeDiagnosticos;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The rules of the prescription form, as plain functions.

// The weight as its field shows it: the shortest decimal form, with a comma (72.5 gives
// "72,5", 70.0 gives "70"); empty for none.
QString pesoEnCampo(std::optional<double> kg);
// The weight typed, a comma or a point before the decimals: only above 0 and below 400.
std::optional<double> pesoDeTexto(const QString& texto);
// "Peso no válido." for a weight typed that does not read; none for a blank field.
std::optional<QString> errorDePeso(const QString& texto);
// The validity typed: a whole number of days from 1 to 90.
std::optional<qint64> vigenciaDeTexto(const QString& texto);
// "De 1 a 90 días." for a validity typed that does not read; else, while the server still asks
// for it, "Cuántos días vale.".
std::optional<QString> errorDeVigencia(const QString& texto, const TextosPorClave& falta);
// Some line is an antimicrobial, which makes the prescription valid for 3 days only.
bool llevaAntimicrobiano(const std::vector<HcMedicamentoReceta>& medicamentos);
// The days a save sends: 3 while any line is an antimicrobial (the form shows them fixed),
// else the validity typed.
std::optional<qint64> vigenciaAEnviar(const QString& texto,
                                      const std::vector<HcMedicamentoReceta>& medicamentos);

// "21 (VEINTIUNO) tabletas": the quantity, its words in capitals (the line's own, else written
// from the number; left out when there are none) and the unit; empty without a quantity.
QString cantidadDeLinea(const HcMedicamentoReceta& linea);

// The lines after a save: each line typed stays, except that the server's line at the same
// place takes over when it has the same generic name and the server, unlike the doctor, marked
// it as an antimicrobial.
std::vector<HcMedicamentoReceta> fundirMedicamentos(
    const std::vector<HcMedicamentoReceta>& escritos,
    const std::vector<HcMedicamentoReceta>& delServidor);

// The line under the title: "Borrador · " and the save state for one's own draft, "Borrador de
// otro médico · solo lectura", "N.º … · ANULADA", or "N.º … · emitida el …" with its offline
// note.
QString lineaDeEstadoDeReceta(const HcReceta& receta, EstadoDeGuardado estado);
// "CI 1712345678 · 34 años · Femenino": the document and what else is known of the patient.
QString lineaDelPaciente(const TextosPorClave& paciente);
// "Médico · Medicina general · Reg. ACESS 123", or "Sin registro del ACESS" at its end.
QString lineaDelPrescriptor(const TextosPorClave& prescriptor);
// The read-only view's "Emisión": the city and the validity, " · " between them.
QString textoDeEmision(const HcReceta& receta);

// Which shortcuts the missing items call for: the patient's data (beyond the allergies), the
// prescriber's data, the allergies.
bool faltaDelPaciente(const TextosPorClave& falta);
bool faltaDelMedico(const TextosPorClave& falta);
bool faltanAlergias(const TextosPorClave& falta);

// The file name a prescription's download takes: "receta-" + the number (or "borrador") +
// "-firmada" for the signed copy or "-ANULADA" for an annulled one's PDF, and the extension
// of `mime` (extensionDeMime).
QString nombreDeDescarga(const HcReceta& receta, bool firmada, const QString& mime);

// What opens a prescription's editor.
using AperturaDeReceta = AperturaDeDocumento;

// The full-window page on which a doctor writes one prescription: the allergy strip, who
// prescribes for whom, what the health rules still lack before it can be issued, and the form
// (city, weight, validity, ICD-10 diagnoses, medicine lines, instructions and alarm signs). Its
// author's draft saves itself 1.5 s after the last edit, against the prescription's revision;
// another doctor's draft and an issued or annulled prescription are read-only. A reload keeps
// what is being typed; the page never closes silently with something unsaved, and after a 409
// it saves nothing more.
//
// Keys: "receta-editor"; "receta-cerrar", "receta-titulo", "receta-estado", "receta-emitir",
// "receta-mas" with its entries "receta-mas-misdatos", "receta-mas-paciente" and
// "receta-mas-anular"; the sheets "receta-emitir", "receta-lo-que-falta", "receta-avisos",
// "receta-descartar", "receta-anular" (with "receta-motivo-anular") and "receta-no-subida";
// the signature block "receta-firma" under an issued or annulled prescription;
// "receta-cargando", "receta-error-de-carga"; "receta-error"; "receta-encabezado" with
// "receta-misdatos"; "receta-falta" with "receta-completar-paciente", "receta-falta-misdatos"
// and the allergy buttons; the form's "receta-ciudad", "receta-peso", "receta-vigencia" (or
// the fixed "receta-vigencia-fija"), each with "-error", "receta-anadir-medicamento",
// "receta-sin-medicamentos", "receta-medicamento-" + index with "receta-quitar-" + index,
// "receta-medicamentos-error", "receta-indicaciones", "receta-alarma" (with "-error"); the
// read-only view "receta-lectura" with "receta-lectura-" + block.
class EditorDeReceta : public EditorDeDocumento {
    Q_OBJECT
public:
    explicit EditorDeReceta(AperturaDeReceta apertura, QWidget* parent = nullptr);
    ~EditorDeReceta() override;

    const std::optional<HcReceta>& receta() const { return receta_; }
    // A prescription is loaded, it is a draft and it is the signed-in doctor's.
    bool editable() const override;
    bool bloqueada() const { return guardado_->bloqueado(); }
    const std::vector<HcMedicamentoReceta>& medicamentos() const { return medicamentos_; }

    // Loads the prescription; `rellenar` puts its values in the form, else what is typed stays.
    QCoro::Task<void> cargar(bool rellenar = true) override;

    // The shortcuts of the missing items; each reloads without touching what is typed.
    QCoro::Task<void> alergias(bool ninguna);
    using EditorDeDocumento::completarPaciente;
    using EditorDeDocumento::misDatos;

    // Issuing saves first, explains what the rules still lack, asks, then numbers the draft
    // (and signs it at once with this device's signature when that is set to sign by itself).
    QCoro::Task<void> emitir();
    // The dialog of what the rules still lack, with its shortcuts.
    QCoro::Task<void> verLoQueFalta() override;
    // True when the doctor keeps a signed copy despite the server's warnings.
    QCoro::Task<bool> confirmarAvisos(QStringList avisos) override;
    // Discards one's own draft (the page closes) or annuls an issued prescription with a reason.
    QCoro::Task<void> anular();
    // Shows the PDF (or the signed copy) in the viewer or the picture page, which save it.
    QCoro::Task<void> bajar(bool firmada) override;
    // Uploads a copy signed elsewhere: a PDF signed with FirmaEC, or a photo of the paper.
    QCoro::Task<void> subir(bool electronica) override;
    // Signs the issued prescription with this device's signature (`alEmitir`: right after its
    // issue, which the messages say).
    QCoro::Task<void> firmarAqui(bool alEmitir = false) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool conDocumento() const override { return receta_.has_value(); }
    QWidget* vistaDeFallo(const QString& error) override;
    QWidget* barraSuperior();
    void construirFormulario() override;
    void mostrarReceta();
    void ponerEncabezado();
    void ponerFalta();
    void ponerFirma() override;
    void ponerMedicamentos();
    void ponerErrores();
    void ponerLectura();
    void redibujar() override;
    // The page takes no pointer input while an action runs.
    void ponerOcupado(bool ocupado) override;
    void ponerTextoDeEmitir();
    QCoro::Task<void> editarMedicamento(std::optional<int> indice);
    QCoro::Task<qint64> enviar(qint64 revision) override;
    // Numbers the draft and shows the issued document.
    QCoro::Task<void> enviarEmision() override;

    std::optional<HcReceta> receta_;
    std::vector<HcMedicamentoReceta> medicamentos_;

    QPushButton* emitir_ = nullptr;
    QToolButton* mas_ = nullptr;
    QAction* anularAccion_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    FranjaDeAlergias* franja_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* lugarEncabezado_ = nullptr;
    QWidget* lugarFalta_ = nullptr;
    QWidget* lugarFirma_ = nullptr;
    QWidget* lugarCuerpo_ = nullptr;

    // The form, while it shows.
    QLineEdit* peso_ = nullptr;
    QLabel* errorPeso_ = nullptr;
    QWidget* vigenciaEscrita_ = nullptr;
    QLineEdit* vigencia_ = nullptr;
    QLabel* errorVigencia_ = nullptr;
    QWidget* vigenciaFija_ = nullptr;
    ListaDeDiagnosticos* diagnosticosVista_ = nullptr;
    QVBoxLayout* listaDeMedicamentos_ = nullptr;
    QLabel* errorMedicamentos_ = nullptr;
    QPlainTextEdit* indicaciones_ = nullptr;
    QPlainTextEdit* alarma_ = nullptr;
    QLabel* errorAlarma_ = nullptr;
};

// Opens the prescription over the whole window of `contexto` and completes once the page is
// closed: true when something was saved or changed while it was open (the file then reloads).
QCoro::Task<bool> abrirReceta(QWidget* contexto, AperturaDeReceta apertura);
