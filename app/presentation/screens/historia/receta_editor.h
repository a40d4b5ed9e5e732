#pragma once

#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/guardado_de_borrador.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CandadoProvider;
class Clock;
class FileSelector;
class FirmaGuardada;
class QSettings;
class FranjaDeAlergias;
class HistoriaRemoteDataSource;
class ListaDeDiagnosticos;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TituloRecortado;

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
// "pdf", "png", "webp", or "jpg" for any other type.
QString extensionDeMime(const QString& mime);
// The type of a signed copy to upload, by its lower-case extension; none for a file that may
// not go up (only a PDF for a copy signed with FirmaEC).
std::optional<QString> tipoDeSubida(const QString& extension, bool electronica);
// The most a signed copy may weigh: 15 MiB (exactly that is accepted).
inline constexpr qint64 kMaximoDeSubida = 15 * 1024 * 1024;
// Why a picked file may not go up (its type, then its size), or none.
std::optional<QString> errorDeSubida(const QString& extension, qint64 bytes, bool electronica);

// What opens a prescription's editor.
struct AperturaDeReceta {
    HistoriaRemoteDataSource& datos;
    Clock& reloj;
    QString id{};
    // Opens the patient-data form; true when it saved.
    std::function<QCoro::Task<bool>()> completarPaciente{};
    // The desktop's file dialogs, for saving a download and picking a signed copy; none offers
    // neither.
    FileSelector* selector = nullptr;
    // The device lock and the preferences, for this device's signature; none signs nothing here.
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
};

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
class EditorDeReceta : public QWidget {
    Q_OBJECT
public:
    explicit EditorDeReceta(AperturaDeReceta apertura, QWidget* parent = nullptr);
    ~EditorDeReceta() override;

    const std::optional<HcReceta>& receta() const { return receta_; }
    // A prescription is loaded, it is a draft and it is the signed-in doctor's.
    bool editable() const;
    bool bloqueada() const { return guardado_->bloqueado(); }
    bool ocupado() const { return ocupado_; }
    bool hayCambios() const { return cambios_; }
    qint64 revision() const { return guardado_->revision(); }
    EstadoDeGuardado estado() const { return guardado_->estado(); }
    const TextosPorClave& falta() const { return falta_; }
    const std::vector<HcMedicamentoReceta>& medicamentos() const { return medicamentos_; }

    // Loads the prescription; `rellenar` puts its values in the form, else what is typed stays.
    QCoro::Task<void> cargar(bool rellenar = true);
    // Saves now; true when nothing typed is left unsaved.
    QCoro::Task<bool> guardar();
    // The close button's leaving: saves what is pending, asks before losing text, then ends
    // the page.
    QCoro::Task<void> salir();
    // Whether a dismissal may close the page now, and with which result.
    std::optional<bool> puedeCerrar() const;

    // The shortcuts of the missing items; each reloads without touching what is typed.
    QCoro::Task<void> alergias(bool ninguna);
    QCoro::Task<void> completarPaciente();
    QCoro::Task<void> misDatos();

    // Issuing saves first, explains what the rules still lack, asks, then numbers the draft
    // (and signs it at once with this device's signature when that is set to sign by itself).
    QCoro::Task<void> emitir();
    // The dialog of what the rules still lack, with its shortcuts.
    QCoro::Task<void> verLoQueFalta();
    // True when the doctor keeps a signed copy despite the server's warnings.
    QCoro::Task<bool> confirmarAvisos(QStringList avisos);
    // Discards one's own draft (the page closes) or annuls an issued prescription with a reason.
    QCoro::Task<void> anular();
    // Shows the PDF (or the signed copy) in the viewer or the picture page, which save it.
    QCoro::Task<void> bajar(bool firmada);
    // Uploads a copy signed elsewhere: a PDF signed with FirmaEC, or a photo of the paper.
    QCoro::Task<void> subir(bool electronica);
    // Signs the issued prescription with this device's signature (`alEmitir`: right after its
    // issue, which the messages say).
    QCoro::Task<void> firmarAqui(bool alEmitir = false);
    // This device's signature was read (or found missing).
    bool conFirmaLeida() const { return firmaLeida_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* barraSuperior();
    void construirFormulario();
    void mostrarCarga(const std::optional<QString>& error);
    void mostrarReceta();
    void ponerEncabezado();
    void ponerFalta();
    void ponerFirma();
    QCoro::Task<void> leerFirma();
    // Who signs: this device's fingerprint or PIN check for `queSeFirma`.
    QCoro::Task<bool> confirmarFirmante(QString queSeFirma);
    void ponerMedicamentos();
    void ponerErrores();
    void ponerLectura();
    void redibujar();
    void ponerOcupado(bool ocupado);
    void ponerTextoDeEmitir();
    void cambiado();
    QCoro::Task<void> editarMedicamento(std::optional<int> indice);
    QCoro::Task<qint64> enviar(qint64 revision);
    // Numbers the draft and shows the issued document.
    QCoro::Task<void> enviarEmision();

    HistoriaRemoteDataSource& datos_;
    Clock& reloj_;
    QString id_;
    std::function<QCoro::Task<bool>()> completarPaciente_;

    std::optional<HcReceta> receta_;
    TextosPorClave falta_;
    std::vector<HcDiagnostico> diagnosticos_;
    std::vector<HcMedicamentoReceta> medicamentos_;
    // The route's result: something was saved or changed while the page was open.
    bool cambios_ = false;
    // The form shows the loaded prescription as editable.
    bool conFormulario_ = false;
    // An issue, download, upload or signing runs: the page takes no pointer input.
    bool ocupado_ = false;
    FileSelector* selector_ = nullptr;
    CandadoProvider* candado_ = nullptr;
    QSettings* preferencias_ = nullptr;
    // This device's signature for the signed-in account, once read.
    std::shared_ptr<const FirmaGuardada> firma_;
    bool firmaLeida_ = false;

    GuardadoDeBorrador* guardado_ = nullptr;

    TituloRecortado* titulo_ = nullptr;
    QLabel* estado_ = nullptr;
    QPushButton* emitir_ = nullptr;
    QToolButton* mas_ = nullptr;
    QAction* anularAccion_ = nullptr;
    QStackedWidget* pila_ = nullptr;
    QWidget* carga_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    FranjaDeAlergias* franja_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* lugarEncabezado_ = nullptr;
    QWidget* lugarFalta_ = nullptr;
    QWidget* lugarFirma_ = nullptr;
    QWidget* lugarCuerpo_ = nullptr;

    // The form, while it shows.
    QPointer<QWidget> formulario_;
    QLineEdit* ciudad_ = nullptr;
    QLabel* errorCiudad_ = nullptr;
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
