#pragma once

#include "core/nutricion/nutricion.h"  // LineaDeResumen
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/editor_de_documento.h"
#include "presentation/screens/historia/guardado_de_borrador.h"
#include "presentation/widgets/elegir_fecha.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DesplegableRecortado;
class ListaDeDiagnosticos;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class SegmentedButton;

// The name of a certificate's kind: "Constancia de atención", "Certificado de reposo", or
// "Certificado" for any other.
QString nombreDeTipoDeCertificado(const QString& tipo);

// The rules of the certificate form, as plain functions.

// A time typed as H:MM or HH:MM (00:00 to 23:59), the hour padded to two digits ("9:05" gives
// "09:05"); none for anything else.
std::optional<QString> horaDe(const QString& texto);
// "Como 09:30" for a time typed that does not read; none for a blank field.
std::optional<QString> errorDeHora(const QString& texto);
// The rest days typed: a whole number from 1 to 365.
std::optional<qint64> reposoDias(const QString& texto);
// "De 1 a 365 días." for days typed that do not read; none for a blank field.
std::optional<QString> errorDias(const QString& texto);

// The kinds of contingency in the drop-down's order, and the label of one ("enfermedad_general"
// gives "Enfermedad general"; a key outside the table comes back as it is).
QStringList clavesDeContingencia();
QString etiquetaDeContingencia(const QString& clave);

// "el certificado" for a rest certificate, "la constancia" otherwise.
QString palabrasDeCertificado(const QString& tipo);

// The line under the title: the kind, " · borrador · " and the save state for one's own draft,
// "Borrador de otro profesional · solo lectura", "… N.º … · ANULADO", or "… N.º … · emitido el …"
// with its offline note.
QString lineaDeEstadoDeCertificado(const HcCertificado& certificado, EstadoDeGuardado estado);
// The header card's lines: "Atención del 5 de marzo de 2025 · 1710034065", and "Lo emite … ·
// Reg. ACESS …" (none without the prescriber's name).
QString lineaDeAtencion(const HcCertificado& certificado);
std::optional<QString> lineaDelEmisor(const HcCertificado& certificado);
// The read-only rows, each left out when its value is empty.
QList<LineaDeResumen> filasDelResumen(const HcCertificado& certificado);
// "Falta una cosa", "Falta 3 cosas".
QString textoDeLoQueFalta(qsizetype cuantas);

// The rest starts before the day of the attention (both "yyyy-MM-dd"), which then needs its
// reason.
bool empiezaAntesDeLaAtencion(const std::optional<QString>& desde, const QString& fechaAtencion);
// The days the start may be picked from: 30 calendar days either side of the attention (of
// `hoy` when the attention's day does not read), starting on the current start when it reads.
RangoDeFechas rangoDeInicio(const QString& fechaAtencion, const std::optional<QString>& desde,
                            const QDate& hoy);

// The file name of a download: "reposo" or "constancia", "-", the number (or "borrador"), then
// "-firmado" for the signed copy or "-ANULADO" for an annulled one's PDF, and the extension of
// `mime` (extensionDeMime).
QString nombreDeDescargaDeCertificado(const HcCertificado& certificado, bool firmado,
                                      const QString& mime);

// What opens a certificate's editor.
using AperturaDeCertificado = AperturaDeDocumento;

// The full-window page on which a doctor writes one medical certificate: a record of attendance
// or a rest certificate. Its author's draft saves itself 1.2 s after the last edit, against the
// certificate's revision; another doctor's draft and an issued or annulled certificate are
// read-only, with the signature block under them. A reload keeps what is being typed; the page
// never closes silently with something unsaved, and after a 409 it saves nothing more.
//
// Keys: "certificado-editor"; "certificado-cerrar", "certificado-titulo", "certificado-estado",
// "certificado-anular"; "certificado-cargando", "certificado-error-de-carga";
// "certificado-cabecera"; the form "certificado-formulario" with "certificado-ciudad",
// "certificado-destinatario", "certificado-hora-desde", "certificado-hora-hasta", the rest's
// "certificado-reposo" with "certificado-dias", "certificado-desde",
// "certificado-reposo-tipo", "certificado-contingencia", "certificado-justificacion", and
// "certificado-observaciones" (with "-ayuda"), the fields' messages under "-error"; the
// read-only "certificado-resumen"; the signature block "certificado-firma" and
// "certificado-iess"; the bottom bar "certificado-pie" with "certificado-falta" and
// "certificado-emitir"; the sheets "certificado-inicio", "certificado-salir",
// "certificado-lo-que-falta", "certificado-emitir", "certificado-descartar",
// "certificado-anular" (with "certificado-motivo-anular") and "certificado-avisos".
class EditorDeCertificado : public EditorDeDocumento {
    Q_OBJECT
public:
    explicit EditorDeCertificado(AperturaDeCertificado apertura, QWidget* parent = nullptr);
    ~EditorDeCertificado() override;

    const std::optional<HcCertificado>& certificado() const { return certificado_; }
    // A certificate is loaded, it is a draft and it is the signed-in doctor's.
    bool editable() const override;
    bool bloqueado() const { return guardado_->bloqueado(); }
    const std::optional<QString>& inicio() const { return desde_; }

    // Loads the certificate; `rellenar` puts its values in the form, else what is typed stays.
    QCoro::Task<void> cargar(bool rellenar = true) override;
    // The start picker: 30 days either side of the attention.
    QCoro::Task<void> elegirInicio();

    // Issuing saves first, lists what the rules still lack, asks, then numbers the draft (and
    // signs it at once with this device's signature when that is set to sign by itself).
    QCoro::Task<void> emitir();
    // The dialog of what the rules still lack, with its shortcuts.
    QCoro::Task<void> verLoQueFalta() override;
    // Discards one's own draft (the page closes) or annuls an issued certificate with a reason.
    QCoro::Task<void> anular();
    // Shows the PDF in the viewer, or offers the signed copy that is a picture in the save
    // dialog.
    QCoro::Task<void> bajar(bool firmado) override;
    // Uploads a copy signed elsewhere: a PDF signed with FirmaEC, or a photo of the paper.
    QCoro::Task<void> subir(bool electronica) override;
    // Signs the issued certificate with this device's signature (`alEmitir`: right after its
    // issue, which the messages say).
    QCoro::Task<void> firmarAqui(bool alEmitir = false) override;

private:
    bool conDocumento() const override { return certificado_.has_value(); }
    QWidget* vistaDeFallo(const QString& error) override;
    QWidget* construirBarra();
    QWidget* construirPie();
    void construirFormulario() override;
    void mostrarCertificado();
    void ponerCabecera();
    void ponerResumen();
    void ponerFirma() override;
    void ponerErrores();
    void redibujar() override;
    QCoro::Task<qint64> enviar(qint64 revision) override;
    // Numbers the draft and shows the issued document.
    QCoro::Task<void> enviarEmision() override;
    QCoro::Task<bool> confirmarAvisos(QStringList avisos) override;

    std::optional<HcCertificado> certificado_;
    std::optional<QString> desde_;
    QString reposoTipo_ = QStringLiteral("absoluto");
    QString contingencia_ = QStringLiteral("enfermedad_general");

    QToolButton* anular_ = nullptr;
    QWidget* lugarCabecera_ = nullptr;
    QWidget* lugarCuerpo_ = nullptr;
    QWidget* lugarFirma_ = nullptr;
    QLabel* iess_ = nullptr;
    QWidget* pie_ = nullptr;
    QPushButton* botonDeFalta_ = nullptr;
    QPushButton* emitir_ = nullptr;

    // The form, while it shows.
    QLineEdit* destinatario_ = nullptr;
    QLineEdit* horaDesde_ = nullptr;
    QLabel* errorHoraDesde_ = nullptr;
    QLineEdit* horaHasta_ = nullptr;
    QLabel* errorHoraHasta_ = nullptr;
    ListaDeDiagnosticos* diagnosticosVista_ = nullptr;
    QLineEdit* dias_ = nullptr;
    QLabel* errorDias_ = nullptr;
    QPushButton* desdeBoton_ = nullptr;
    QLabel* errorDesde_ = nullptr;
    SegmentedButton* tipoDeReposo_ = nullptr;
    DesplegableRecortado* contingenciaVista_ = nullptr;
    QWidget* justificacionBloque_ = nullptr;
    QPlainTextEdit* justificacion_ = nullptr;
    QLabel* errorJustificacion_ = nullptr;
    QPlainTextEdit* observaciones_ = nullptr;
};

// Opens the certificate's editor over `contexto`'s window; true when something changed.
QCoro::Task<bool> abrirCertificado(QWidget* contexto, AperturaDeCertificado apertura);
